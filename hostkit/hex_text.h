// How every tool and every failure message shows numbers, bytes and
// names: addresses, entries and flags as 0x%08x, an address in a file as
// 0x and its digits, a digest or a frame as plain lowercase hex, a file or
// value named in a message in single quotes.
// The one place for each, so two messages never show the same thing two
// ways.
#pragma once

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
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value);
    return "0x" + digits;
}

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

// 'text', for naming files and values in messages.  An object rather than
// a function, so that a call never finds std::quoted by argument-dependent
// lookup instead.
inline constexpr struct Quoted {
    std::string operator()(std::string_view text) const { return "'" + std::string(text) + "'"; }
} quoted{};

}  // namespace hostkit
