/* Linked asking for an executable stack. */
#include "painter.h"

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
    paint(pixels, font, width, height, x, y, code, color);
}
