/* Builds its colour mask in a constructor run at load. */
#include "painter.h"

static int32_t colour_mask;

__attribute__((constructor)) static void build_colour_mask(void) { colour_mask = 0xFFFFFF; }

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
    paint(pixels, font, width, height, x, y, code, color & colour_mask);
}
