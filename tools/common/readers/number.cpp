#include "number.h"

#include <charconv>
#include <iterator>
#include <string>

#include "hostkit/hex_text.h"
#include "input_error.h"

namespace plughost::readers {

using hostkit::quoted;

namespace {

int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

}  // namespace

std::string range_text(uint32_t min, uint32_t max, bool hex) {
    if (hex) {
        const int digits = max <= 0xFF ? 2 : max <= 0xFFFF ? 4 : 8;
        return "0x" + hostkit::hex_digits(min, digits) + " to 0x" + hostkit::hex_digits(max, digits);
    }
    return std::to_string(min) + " to " + std::to_string(max);
}

uint32_t parse_u32(std::string_view text, uint32_t max, uint32_t min, Notation notation) {
    std::string_view digits = text;
    const bool prefixed = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (prefixed) {
        digits.remove_prefix(2);
    }
    const int base = prefixed || notation == Notation::Hex ? 16 : 10;
    const char* const how = notation == Notation::Hex ? " is not a number (write it in hex, with or without 0x)"
                                                      : " is not a number (write it in decimal, or in hex with 0x)";
    if (digits.empty()) {
        throw InputError(quoted(text) + how);
    }
    // Every digit is checked before the value, so that a stray letter is
    // reported as such however long the number; the value stops growing
    // once past max, so no length of digits can wrap it round.
    for (char c : digits) {
        if (digit_value(c, base) < 0) {
            throw InputError(quoted(text) + how);
        }
    }
    uint64_t value = 0;
    for (char c : digits) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(c, base));
        if (value > max) {
            break;
        }
    }
    if (value < min || value > max) {
        // Hex typed without its 0x is said as read, so that "255" against
        // "0x00 to 0xff" does not look in range.
        const std::string is = base == 16 && !prefixed ? " is hex 0x" + std::string(digits) + "," : " is";
        throw InputError(quoted(text) + is + " out of range (" + range_text(min, max, base == 16) + ")");
    }
    return static_cast<uint32_t>(value);
}

uint32_t parse_rgb(std::string_view text) {
    for (const NamedColour& named : kColourNames) {
        if (text == named.name) {
            return named.rgb;
        }
    }
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '#') {
        digits.remove_prefix(1);
    }
    uint32_t value = 0;
    bool ok = digits.size() == 6;
    for (char c : digits) {
        const int d = digit_value(c, 16);
        ok = ok && d >= 0;
        value = (value << 4) | static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (!ok) {
        throw InputError(quoted(text) +
                         " is not a colour (write six hex digits RRGGBB, e.g. ffcc00, or a name: black, red, green, "
                         "yellow, blue, magenta, cyan, white, or one of them after bright-)");
    }
    return value;
}

}  // namespace plughost::readers
