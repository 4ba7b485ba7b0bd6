/* Builds its colour mask at load, in a function the linker makes the
   library's DT_INIT (-Wl,-init=build_colour_mask): no constructor
   attribute and no .init_array entry, only the dynamic segment says so. */
#include "painter.h"

static int32_t colour_mask;

void build_colour_mask(void);
void build_colour_mask(void) { colour_mask = 0xFFFFFF; }

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
    paint(pixels, font, width, height, x, y, code, color & colour_mask);
}
