// The host's frame buffer as the glyph plug-in paints it: 24 bits a pixel,
// rows bottom-up, stride width * 3, bytes in blue, green, red order.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/plugin_exports.h"

namespace plughost {

struct FrameBuffer {
    FrameBuffer(int32_t width, int32_t height, uint32_t background_rgb);

    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;

    // Paints glyph code of font at cell (x, y) through the plug-in.
    void paint(const contract::GlyphExports& glyph, const std::vector<uint8_t>& font, int32_t x, int32_t y,
               uint32_t code, uint32_t rgb);
};

// The buffer enlarged factor times, each pixel a factor x factor square,
// for pictures people look at rather than compare.
FrameBuffer scaled(const FrameBuffer& frame, int32_t factor);

// A colour 0xRRGGBB as the plug-in's colour argument, whose bits 16-23 land
// first in memory: 0x00BBGGRR, so the buffer holds blue, green, red.
int32_t glyph_color(uint32_t rgb);

}  // namespace plughost
