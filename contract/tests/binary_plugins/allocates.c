/* Copies the glyph into memory from malloc for each call, and frees it. */
#include <stdlib.h>
#include <string.h>

#include "painter.h"

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
    uint8_t* copy = malloc(8);
    if (!copy) {
        return;
    }
    if (code >= 0) {
        memcpy(copy, font + 8 * (int64_t)code, 8);
    }
    paint(pixels, copy, width, height, x, y, 0, code >= 0 ? color : 0);
    free(copy);
}
