/* Keeps every binary rule, its export versioned by a version script
   (versioned.map): the linker adds a symbol named after the version,
   EZ80_1.0, which is no export a host can call. */
#include "painter.h"

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
    paint(pixels, font, width, height, x, y, code, color);
}
