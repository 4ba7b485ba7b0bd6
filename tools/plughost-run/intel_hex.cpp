#include "intel_hex.h"

#include <vector>

namespace plughost_run {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

Program parse_intel_hex(const std::string& text) {
    Program program;
    bool ended = false;
    bool any_data = false;
    uint32_t extended = 0;  // the upper address from a 02 or 04 record
    size_t line_number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(line_number) + ": ";
        if (ended) {
            throw HexError(where + "a record after the end record");
        }
        if (line[0] != ':') {
            throw HexError(where + "a record starts with ':'");
        }
        if (line.size() % 2 == 0 || line.size() < 11) {
            throw HexError(where + "a record is ':' and an even number of hex digits, at least 10");
        }
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            const int high = hex_digit(line[i]);
            const int low = hex_digit(line[i + 1]);
            if (high < 0 || low < 0) {
                throw HexError(where + "'" + line.substr(i, 2) + "' is not a hex byte");
            }
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        const size_t count = bytes[0];
        if (bytes.size() != count + 5) {
            throw HexError(where + "the record says " + std::to_string(count) + " data bytes but holds " +
                           std::to_string(bytes.size() - 5));
        }
        uint8_t sum = 0;
        for (const uint8_t b : bytes) {
            sum = static_cast<uint8_t>(sum + b);
        }
        if (sum != 0) {
            throw HexError(where + "the checksum does not match");
        }
        const uint32_t address = uint32_t{bytes[1]} << 8 | bytes[2];
        const uint8_t type = bytes[3];
        switch (type) {
            case 0x00: {
                const uint32_t first = extended + address;
                if (first + count > 65536) {
                    throw HexError(where + "data past the 64 KiB space (the machine's addresses are 16 bits)");
                }
                for (size_t i = 0; i < count; ++i) {
                    program.memory[first + i] = bytes[4 + i];
                    program.filled[(first + i) >> 12] = true;
                }
                any_data = any_data || count > 0;
                break;
            }
            case 0x01:
                ended = true;
                break;
            case 0x02:
            case 0x04: {
                if (count != 2) {
                    throw HexError(where + "an extended-address record holds 2 bytes");
                }
                const uint32_t value = uint32_t{bytes[4]} << 8 | bytes[5];
                extended = type == 0x02 ? value << 4 : value << 16;
                if (extended >= 65536) {
                    throw HexError(where + "an extended address past the 64 KiB space");
                }
                break;
            }
            case 0x03:
            case 0x05:
                // A start address: the machine always starts at 0x0000.
                break;
            default:
                throw HexError(where + "unknown record type " + std::to_string(type));
        }
    }
    if (!any_data) {
        throw HexError("no data records: not a program");
    }
    return program;
}

}  // namespace plughost_run
