// How every tool and every failure message shows numbers, bytes and
// names: addresses, entries and flags as 0x%08x, an address in a file as
// 0x and its digits, a digest or a frame as plain lowercase hex, a file or
// value named in a message in single quotes.
// The one place for each, so two messages never show the same thing two
// ways.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace hostkit {

inline std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// 0x and as few lowercase hex digits as value needs: an address in a file,
// whose width is the file's, not a register's.
inline std::string hex_number(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The low digits (1 to 8) of value in hex, lowercase, no prefix: a
// 16-bit register as "01ff", a byte as "3e".
inline std::string hex_digits(uint32_t value, int digits) {
    const uint32_t mask = digits >= 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1;
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value & mask);
    return text;
}

// A 16-bit address as 0x%04x: the Z80's side of an address.
inline std::string hex16(uint32_t value) { return "0x" + hex_digits(value, 4); }

// Two lowercase hex digits a byte, in order, nothing between them.
inline std::string hex_bytes(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// One byte as two lowercase hex digits.
inline std::string hex_byte(uint8_t value) { return hex_bytes(std::span<const uint8_t>(&value, 1)); }

// text for a message, every byte of it shown for what it is: a file name
// or a value typed by someone else may hold a NUL, which would cut the
// message short where it becomes a C string (std::exception::what()), or
// CR and ESC, which would move the cursor or recolour the terminal the
// message is read on.  The C escapes \0 \t \n \r and \\ for those bytes
// and a backslash, \xHH (always two digits, lowercase) for every other byte
// below 0x20, for 0x7f, for a byte that is not part of well-formed UTF-8 and
// for the bytes of a C1 control (U+0080 to U+009F), which some terminals
// obey; valid UTF-8 text above 0x7f stays as it is.  \0 before a digit is
// written \x00, so that it never reads as an octal escape.
inline std::string escaped(std::string_view text, char quote = '\0') {
    std::string out;
    out.reserve(text.size());
    const auto as_hex = [&out](unsigned char c) { out += "\\x" + hex_byte(c); };
    // The length of the well-formed UTF-8 sequence of two or more bytes at
    // i, 0 when there is none: no overlong forms, no surrogates, nothing
    // past U+10FFFF.
    const auto sequence = [&text](size_t i) -> size_t {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        if (length == 0 || i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
            return 0;
        }
        for (size_t k = i + 2; k < i + length; ++k) {
            if (byte(k) < 0x80 || byte(k) > 0xBF) {
                return 0;
            }
        }
        return length;
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = sequence(i);
            // U+0080 to U+009F: C2 80 to C2 9F.
            const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            if (length == 0 || c1) {
                as_hex(c);
                ++i;
                continue;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        ++i;
        switch (c) {
            case '\0':
                if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    as_hex(c);
                } else {
                    out += "\\0";
                }
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    as_hex(c);
                } else {
                    if (quote != '\0' && c == static_cast<unsigned char>(quote)) {
                        out += '\\';
                    }
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// text for a terminal, from a source that may or may not have escaped it:
// every byte escaped() would escape is escaped the same way, but a
// backslash and a line break stay as they are, so that text escaped
// already reads the same and a message of several lines stays several
// lines.  What it returns holds no control byte but the line break.
inline std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A backslash and a line break are never part of a longer UTF-8
    // sequence, so the text between them is escaped on its own.
    for (size_t start = 0; start <= text.size();) {
        const size_t stop = std::min(text.find_first_of("\\\n", start), text.size());
        out += escaped(text.substr(start, stop - start));
        if (stop == text.size()) {
            break;
        }
        out += text[stop];
        start = stop + 1;
    }
    return out;
}

// 'text', for naming files and values in messages, escaped as above and a
// quote inside it written \'.  An object rather than a function, so that a
// call never finds std::quoted by argument-dependent lookup instead.
inline constexpr struct Quoted {
    std::string operator()(std::string_view text) const { return "'" + escaped(text, '\'') + "'"; }
} quoted{};

}  // namespace hostkit
