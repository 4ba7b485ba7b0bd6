/*
 * Reads Intel HEX text into a 64 KiB program image and refuses malformed input with a HexError.
 * Each non-blank line is first proved a whole record, then applied to a Loading, which carries the
 * extended address, the end mark and the writer of each byte from line to line. The order of
 * records therefore matters: an extended address shifts only the data after it, and no record may
 * follow the end record.
 */
#include "intel_hex.h"

#include <vector>

#include "hostkit/hex_text.h"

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

// A record's bytes, the count to the checksum, once the line is a whole
// record of hex digits whose count and checksum agree.
std::vector<uint8_t> record_bytes(const std::string& line, const std::string& where) {
    // The caller skips empty lines, so line[0] is a real character.
    if (line[0] != ':') {
        throw HexError(where + "a record starts with ':'");
    }
    // The shortest record is the colon and five bytes, 11 characters. An odd length also means
    // that line[i + 1] below exists.
    if (line.size() % 2 == 0 || line.size() < 11) {
        throw HexError(where + "a record is ':' and an even number of hex digits, at least 10");
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i < line.size(); i += 2) {
        const int high = hex_digit(line[i]);
        const int low = hex_digit(line[i + 1]);
        if (high < 0 || low < 0) {
            throw HexError(where + hostkit::quoted(line.substr(i, 2)) + " is not a hex byte");
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    // The count leaves out five bytes: itself, two of address, the type and the checksum.
    // :00000001FF has count 0 and 5 bytes.
    const size_t count = bytes[0];
    if (bytes.size() != count + 5) {
        throw HexError(where + "the record says " + std::to_string(count) + " data bytes but holds " +
                       std::to_string(bytes.size() - 5));
    }
    // The sum wraps at 256 and includes the checksum, so a matching record gives 0: 00 + 00 + 00 +
    // 01 + FF is 0x100, kept as 0x00.
    uint8_t sum = 0;
    for (const uint8_t b : bytes) {
        sum = static_cast<uint8_t>(sum + b);
    }
    if (sum != 0) {
        throw HexError(where + "the checksum does not match");
    }
    return bytes;
}

// What the records so far have made.
struct Loading {
    Program program;
    bool ended = false;
    bool any_data = false;
    uint32_t extended = 0;  // the upper address from a 02 or 04 record
    // The line that wrote each byte, 0 for none: two records writing one
    // byte are refused, naming both.
    std::vector<uint32_t> written_by = std::vector<uint32_t>(65536, 0);
};

std::string address_range(uint32_t first, size_t count) {
    const std::string start = hostkit::hex16(first);
    // count must be at least 1, or the end would fall before the start; 16 bytes from 0x0100 end
    // at 0x010F.
    return count == 1 ? start : start + "-" + hostkit::hex16(static_cast<uint32_t>(first + count - 1));
}

// One record's effect: data into memory, the end, or an extended address.
void apply_record(const std::vector<uint8_t>& bytes, uint32_t line, const std::string& where, Loading& loading) {
    const size_t count = bytes[0];
    const uint32_t address = uint32_t{bytes[1]} << 8 | bytes[2];
    const uint8_t type = bytes[3];
    switch (type) {
        case 0x00: {
            const uint32_t first = loading.extended + address;
            // Data may end exactly at the top but does not wrap: 16 bytes at 0xFFF0 make 65536 and
            // pass, 17 are refused.
            if (first + count > 65536) {
                throw HexError(where + "data past the 64 KiB space (the machine's addresses are 16 bits)");
            }
            for (size_t i = 0; i < count; ++i) {
                if (const uint32_t earlier = loading.written_by[first + i]) {
                    throw HexError("line " + std::to_string(line) + " writes " + address_range(first, count) +
                                   ", which line " + std::to_string(earlier) + " already wrote" +
                                   (i > 0 ? " (from " + hostkit::hex16(static_cast<uint32_t>(first + i)) + ")" : ""));
                }
            }
            for (size_t i = 0; i < count; ++i) {
                loading.written_by[first + i] = line;
                loading.program.memory[first + i] = bytes[4 + i];
                // Marked byte by byte, because a record may cross into the next 4096-byte page.
                loading.program.filled[(first + i) >> 12] = true;
            }
            // A data record with count 0 is accepted but does not make a program.
            loading.any_data = loading.any_data || count > 0;
            break;
        }
        case 0x01:
            if (count != 0) {
                throw HexError(where + "an end record holds no data, and this one holds " + std::to_string(count) +
                               (count == 1 ? " byte" : " bytes") + " (the end record is :00000001FF)");
            }
            loading.ended = true;
            break;
        case 0x02:
        case 0x04: {
            if (count != 2) {
                throw HexError(where + "an extended-address record holds 2 bytes");
            }
            const uint32_t value = uint32_t{bytes[4]} << 8 | bytes[5];
            // Type 02 counts in units of 16 bytes, so 0x0FFF gives 0xFFF0 and passes while 0x1000
            // gives 0x10000 and is refused. Type 04 supplies the upper 16 bits, so only 0 passes.
            loading.extended = type == 0x02 ? value << 4 : value << 16;
            if (loading.extended >= 65536) {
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

}  // namespace

Program parse_intel_hex(const std::string& text) {
    Loading loading;
    uint32_t line_number = 0;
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
        // Blank lines were skipped above, so they may follow the end record.
        if (loading.ended) {
            throw HexError(where + "a record after the end record");
        }
        apply_record(record_bytes(line, where), line_number, where, loading);
    }
    // Asked before any_data, so a file cut before its data is called cut short rather than empty.
    if (!loading.ended) {
        throw HexError("has no end record (:00000001FF) after line " + std::to_string(line_number) +
                       ": the file is cut short");
    }
    if (!loading.any_data) {
        throw HexError("has no data records: it is not a program");
    }
    return loading.program;
}

}  // namespace plughost_run
