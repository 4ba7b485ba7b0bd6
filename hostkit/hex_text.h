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

// 'text', for naming files and values in messages.  An object rather than
// a function, so that a call never finds std::quoted by argument-dependent
// lookup instead.
inline constexpr struct Quoted {
    std::string operator()(std::string_view text) const { return "'" + std::string(text) + "'"; }
} quoted{};

}  // namespace hostkit
