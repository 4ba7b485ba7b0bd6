// Numbers as a person types them on a command line: decimal, or hex with
// 0x.  Anything else, a sign, trailing junk or a value out of range is an
// InputError that quotes the text.
#pragma once

#include <cstdint>
#include <string_view>

namespace plughost::readers {

// A value in [min, max].
uint32_t parse_u32(std::string_view text, uint32_t max = UINT32_MAX, uint32_t min = 0);

// A colour written RRGGBB or #RRGGBB (six hex digits), or one of the 16
// terminal colour names (red, bright-red, ...), as 0xRRGGBB.
uint32_t parse_rgb(std::string_view text);

}  // namespace plughost::readers
