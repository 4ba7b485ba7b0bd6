// Numbers as a person types them on a command line: decimal, or hex with
// 0x.  Anything else, a sign, trailing junk or a value out of range is an
// InputError that quotes the text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace plughost::readers {

// A value in [min, max].
uint32_t parse_u32(std::string_view text, uint32_t max = UINT32_MAX, uint32_t min = 0);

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
