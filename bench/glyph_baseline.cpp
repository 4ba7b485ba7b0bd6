/*
 * Paints one 8x8 glyph into a bottom-up, three-byte-per-pixel buffer, leaving pixels of clear bits
 * untouched.
 */
#include "glyph_baseline.h"

#include <cstddef>

namespace bench {

__attribute__((noipa)) void GLYPHBLIT_CALL baseline_glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width,
                                                              int32_t height, int32_t x, int32_t y, int32_t code,
                                                              int32_t color) {
    const uint8_t* g = font + 8 * ptrdiff_t{code};
    // Row y = 0 is stored last: with height 200 the glyph starts in stored row 199, and each
    // further glyph row steps one stored row back.
    uint8_t* p = pixels + ((ptrdiff_t{height} - 1 - y) * width + x) * 3;
    for (int r = 0; r < 8; ++r) {
        const uint8_t b = g[r];
        for (int i = 0; i < 8; ++i) {
            if (b & (1u << (7 - i))) {
                p[3 * i + 0] = static_cast<uint8_t>(color >> 16);
                p[3 * i + 1] = static_cast<uint8_t>(color >> 8);
                p[3 * i + 2] = static_cast<uint8_t>(color);
            }
        }
        p -= ptrdiff_t{width} * 3;
    }
}

}  // namespace bench
