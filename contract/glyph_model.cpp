#include "glyph_model.h"

namespace contract {

int64_t pixel_offset(int32_t width, int32_t height, int32_t x, int32_t y) {
    const int64_t memory_row = int64_t{height} - 1 - y;
    return (memory_row * width + x) * 3;
}

void model_paint(std::span<uint8_t> pixels, std::span<const uint8_t> font, const GlyphCall& call) {
    if (call.width < 1 || call.height < 1 || call.code < 0) {
        return;
    }
    const size_t glyph = size_t{8} * static_cast<uint32_t>(call.code);
    const uint32_t colour = static_cast<uint32_t>(call.color);
    for (int row = 0; row < 8; ++row) {
        const uint8_t bits = font[glyph + static_cast<size_t>(row)];
        for (int column = 0; column < 8; ++column) {
            if (!(bits & (0x80 >> column))) {
                continue;
            }
            const int64_t px = int64_t{call.x} + column;
            const int64_t py = int64_t{call.y} + row;
            if (px < 0 || px >= call.width || py < 0 || py >= call.height) {
                continue;
            }
            const auto at = static_cast<size_t>(
                pixel_offset(call.width, call.height, static_cast<int32_t>(px), static_cast<int32_t>(py)));
            pixels[at] = static_cast<uint8_t>(colour >> 16);
            pixels[at + 1] = static_cast<uint8_t>(colour >> 8);
            pixels[at + 2] = static_cast<uint8_t>(colour);
        }
    }
}

}  // namespace contract
