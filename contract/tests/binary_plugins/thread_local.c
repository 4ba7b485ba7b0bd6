/* Counts its calls per thread. */
#include "painter.h"

/* Not static, so that the compiler keeps it though nothing reads it. */
__thread int32_t glyph_calls;

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x,
                             int32_t y, int32_t code, int32_t color) {
    ++glyph_calls;
    paint(pixels, font, width, height, x, y, code, color);
}
