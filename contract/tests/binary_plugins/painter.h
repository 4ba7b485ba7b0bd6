/* The glyph painter the binary plug-ins share: the plain loop over the
   cell, in bounds only.  Each plug-in around it breaks one binary rule. */
#ifndef BINARY_PLUGINS_PAINTER_H
#define BINARY_PLUGINS_PAINTER_H

#include <stdint.h>

#if defined(_WIN32)
#define PLUGIN_EXPORT __declspec(dllexport)
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

static inline void paint(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t code, int32_t color) {
    if (x < 0 || y < 0 || x > width - 8 || y > height - 8 || code < 0) {
        return;
    }
    const uint8_t* g = font + 8 * (int64_t)code;
    for (int r = 0; r < 8; ++r) {
        uint8_t* p = pixels + (((int64_t)(height - 1 - y - r)) * width + x) * 3;
        for (int i = 0; i < 8; ++i) {
            if (g[r] & (0x80 >> i)) {
                p[3 * i] = (uint8_t)(color >> 16);
                p[3 * i + 1] = (uint8_t)(color >> 8);
                p[3 * i + 2] = (uint8_t)color;
            }
        }
    }
}

#endif
