/* Glyph plug-ins that each differ from glyphblit in one way, for the tests
 * of the contract checks: built once per variant, with VARIANT_<NAME>.
 *
 *   LITERAL  keeps the contract: the literal loop, no clipping, no
 *            refusal; the host is trusted to keep the cell inside
 *   NARROW   breaks it: the literal loop with offsets in 32-bit int
 */
#include <stddef.h>
#include <stdint.h>

#include <ez80-plugins/glyphblit.h>

GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height,
                                               int32_t x, int32_t y, int32_t code, int32_t color) {
#if defined(VARIANT_NARROW)
    const uint32_t index = (uint32_t)(height - 1 - y) * (uint32_t)width + (uint32_t)x;
    const uint8_t* g = font + (int32_t)(8u * (uint32_t)code);
    uintptr_t p = (uintptr_t)pixels + (uintptr_t)(intptr_t)(int32_t)(index * 3u);
    const uintptr_t step = (uintptr_t)(intptr_t)(int32_t)((uint32_t)width * 3u);
#else
    /* Offsets in 64 bits, added to the pointer modulo its width. */
    const int64_t offset = (((int64_t)height - 1 - y) * width + x) * 3;
    const uint8_t* g = (const uint8_t*)((uintptr_t)font + (uintptr_t)(8 * (int64_t)code));
    uintptr_t p = (uintptr_t)pixels + (uintptr_t)offset;
    const uintptr_t step = (uintptr_t)((int64_t)width * 3);
#endif
    const uint8_t c0 = (uint8_t)((uint32_t)color >> 16), c1 = (uint8_t)((uint32_t)color >> 8), c2 = (uint8_t)color;
    for (int r = 0; r < 8; ++r) {
        const uint8_t b = g[r];
        for (int i = 0; i < 8; ++i) {
            if (b & (0x80 >> i)) {
                uint8_t* pixel = (uint8_t*)(p + 3 * (uintptr_t)i);
                pixel[0] = c0;
                pixel[1] = c1;
                pixel[2] = c2;
            }
        }
        p -= step;
    }
}
