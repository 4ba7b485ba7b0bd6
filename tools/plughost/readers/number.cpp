/*
 * Turns command-line text into 32-bit numbers and colours, or throws an InputError that quotes the
 * text as it was typed. Both parsers strip an optional prefix, then judge each character with the
 * same digit helper, so a sign, a space or a stray letter is refused wherever it stands. Nothing
 * is shared between calls.
 */
#include "number.h"

#include <charconv>
#include <iterator>
#include <string>

#include "input_error.h"

namespace plughost::readers {

namespace {

// Gives -1 for a character that is no digit in this base: 'b' is 11, so it passes in base 16 and
// fails in base 10.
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

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string hex_text(uint32_t v) {
    // Eight characters hold the largest value, ffffffff; to_chars writes no terminator, so r.ptr
    // marks the end.
    char digits[8];
    const std::to_chars_result r = std::to_chars(std::begin(digits), std::end(digits), v, 16);
    return "0x" + std::string(std::begin(digits), r.ptr);
}

}  // namespace

uint32_t parse_u32(std::string_view text, uint32_t max, uint32_t min) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Catches both empty text and a bare "0x", whose prefix has just been removed.
    if (digits.empty()) {
        throw InputError(quoted(text) + " is not a number (write it in decimal, or in hex with 0x)");
    }
    // Every digit is checked before the value, so that a stray letter is
    // reported as such however long the number; the value stops growing
    // once past max, so no length of digits can wrap it round.
    for (char c : digits) {
        if (digit_value(c, base) < 0) {
            throw InputError(quoted(text) + " is not a number (write it in decimal, or in hex with 0x)");
        }
    }
    uint64_t value = 0;
    for (char c : digits) {
        // value is at most max before this step, so even times 16 plus 15 it stays far below 64
        // bits.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(c, base));
        if (value > max) {
            break;
        }
    }
    // A loop left early arrives here with value above max, so one message serves both ends of the
    // range.
    if (value < min || value > max) {
        throw InputError(quoted(text) + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                         (max > 0xFFFF ? ", " + hex_text(min) + " to " + hex_text(max) : std::string()) + ")");
    }
    return static_cast<uint32_t>(value);
}

uint32_t parse_rgb(std::string_view text) {
    // The sixteen colours of a terminal, as xterm shows them.
    static constexpr struct {
        std::string_view name;
        uint32_t rgb;
    } kNamed[] = {
        {"black", 0x000000},        {"red", 0xCD0000},
        {"green", 0x00CD00},        {"yellow", 0xCDCD00},
        {"blue", 0x0000EE},         {"magenta", 0xCD00CD},
        {"cyan", 0x00CDCD},         {"white", 0xE5E5E5},
        {"bright-black", 0x7F7F7F}, {"bright-red", 0xFF0000},
        {"bright-green", 0x00FF00}, {"bright-yellow", 0xFFFF00},
        {"bright-blue", 0x5C5CFF},  {"bright-magenta", 0xFF00FF},
        {"bright-cyan", 0x00FFFF},  {"bright-white", 0xFFFFFF},
    };
    // Names must match exactly, case included, and are tried before hex digits.
    for (const auto& named : kNamed) {
        if (text == named.name) {
            return named.rgb;
        }
    }
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '#') {
        digits.remove_prefix(1);
    }
    uint32_t value = 0;
    // The loop below still runs over text of the wrong length; high bits shifted out of value do
    // not matter, since ok is already false.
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
