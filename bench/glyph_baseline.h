// The glyph painter written the way its rules read, compiled into the
// benchmark: for every glyph row, one test per bit and three byte stores per
// set pixel.  It clips nothing, so it is only called with cells inside the
// buffer.
#pragma once

#include <cstdint>

#include <ez80-plugins/glyphblit.h>

namespace bench {

void GLYPHBLIT_CALL baseline_glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x,
                                       int32_t y, int32_t code, int32_t color);

}  // namespace bench
