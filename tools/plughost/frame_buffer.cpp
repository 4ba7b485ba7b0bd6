#include "frame_buffer.h"

namespace plughost {

int32_t glyph_colour(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<int32_t>((b << 16) | (g << 8) | r);
}

FrameBuffer::FrameBuffer(int32_t w, int32_t h, uint32_t background_rgb)
    : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<uint8_t>(background_rgb);
        pixels[i + 1] = static_cast<uint8_t>(background_rgb >> 8);
        pixels[i + 2] = static_cast<uint8_t>(background_rgb >> 16);
    }
}

void FrameBuffer::paint(const contract::GlyphExports& glyph, const std::vector<uint8_t>& font, int32_t x, int32_t y,
                        uint32_t code, uint32_t rgb) {
    // The plug-in clips a cell at the buffer's edges, but it cannot know the
    // table's length: a glyph beyond it is the host's to refuse.  plughost
    // lays text out in whole cells, so a cell that would be clipped is left
    // out rather than shown in part.
    if (x < 0 || y < 0 || x > width - 8 || y > height - 8 || (uint64_t{code} + 1) * 8 > font.size()) {
        return;
    }
    glyph.blit(pixels.data(), font.data(), width, height, x, y, static_cast<int32_t>(code), glyph_colour(rgb));
}

}  // namespace plughost
