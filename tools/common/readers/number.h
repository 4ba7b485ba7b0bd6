// Numbers as a person types them on a command line: decimal, or hex with
// 0x; or, for a value that is always hex (a register), hex with or without
// 0x.  Anything else, a sign, trailing junk or a value out of range is an
// InputError that quotes the text as it was typed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plughost::readers {

enum class Notation {
    DecimalOrHex,  // 255 or 0xff
    Hex,           // ff or 0xff
};

// A value in [min, max].  The error for one out of range gives the range
// in the notation the text was read in: "'0x10000' is out of range (0x0000
// to 0xffff)", "'300' is out of range (0 to 255)".
uint32_t parse_u32(std::string_view text, uint32_t max = UINT32_MAX, uint32_t min = 0,
                   Notation notation = Notation::DecimalOrHex);

// "1 to 8", or in hex as wide as max needs (2, 4 or 8 digits): "0x00 to
// 0xff".
std::string range_text(uint32_t min, uint32_t max, bool hex);

struct NamedColour {
    std::string_view name;
    uint32_t rgb;
};

// The sixteen colours of a terminal, as xterm shows them: the names that
// --fg and --bg take, listed by --help and offered by the completion.
inline constexpr std::array<NamedColour, 16> kColourNames{{
    {"black", 0x000000},
    {"red", 0xCD0000},
    {"green", 0x00CD00},
    {"yellow", 0xCDCD00},
    {"blue", 0x0000EE},
    {"magenta", 0xCD00CD},
    {"cyan", 0x00CDCD},
    {"white", 0xE5E5E5},
    {"bright-black", 0x7F7F7F},
    {"bright-red", 0xFF0000},
    {"bright-green", 0x00FF00},
    {"bright-yellow", 0xFFFF00},
    {"bright-blue", 0x5C5CFF},
    {"bright-magenta", 0xFF00FF},
    {"bright-cyan", 0x00FFFF},
    {"bright-white", 0xFFFFFF},
}};

// A colour written RRGGBB or #RRGGBB (six hex digits), or one of the
// names above, as 0xRRGGBB.
uint32_t parse_rgb(std::string_view text);

}  // namespace plughost::readers
