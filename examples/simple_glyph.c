/* A second glyph plug-in, in plain C11: glyphblit painted pixel by
 * pixel, for authors of other glyph plug-ins to start from.  Like the
 * project's own it refuses calls it cannot honour and clips cells at the
 * buffer's edges instead of writing outside it, so `plughost check
 * --glyph` passes it. */
#include <stddef.h>

#include <ez80-plugins/glyphblit.h>

/* Written to version 1 of the ABI: a header of another version stops the
 * build here rather than build a plug-in that keeps the wrong contract. */
#if GLYPHBLIT_ABI_VERSION != 1
#error "this plug-in keeps version 1 of the glyphblit ABI"
#endif

GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height,
                                               int32_t x, int32_t y, int32_t code, int32_t color) {
    if (!pixels || !font || width < 1 || height < 1 || code < 0) {
        return;
    }
    const uint8_t* glyph = font + (size_t)code * 8;
    for (int64_t r = 0; r < 8; ++r) {
        const int64_t row = (int64_t)y + r; /* picture row, 0 at the top */
        if (row < 0 || row >= height) {
            continue;
        }
        const uint8_t bits = glyph[r];
        for (int64_t i = 0; i < 8; ++i) {
            const int64_t column = (int64_t)x + i;
            if (!(bits & (0x80u >> i)) || column < 0 || column >= width) {
                continue;
            }
            /* 3 bytes a pixel, bottom-up rows, a stride of exactly width * 3. */
            uint8_t* p = pixels + (size_t)(((int64_t)height - 1 - row) * width + column) * 3;
            p[0] = (uint8_t)((uint32_t)color >> 16);
            p[1] = (uint8_t)((uint32_t)color >> 8);
            p[2] = (uint8_t)color;
        }
    }
}
