/*
 * Turns a glyph call into a list of byte offsets and values, then stores that list into real
 * pixels, so clipping and colour order are decided in one place for both uses.
 */
#include "glyph_model.h"

namespace contract {

int64_t pixel_offset(int32_t width, int32_t height, int32_t x, int32_t y) {
    // Row 0 of the picture is last in memory: with width 10 and height 4, pixel (2,1) is in memory
    // row 2, at byte (2 * 10 + 2) * 3 = 66.
    const int64_t memory_row = int64_t{height} - 1 - y;
    return (memory_row * width + x) * 3;
}

std::vector<PaintedByte> model_painted_bytes(std::span<const uint8_t, 8> glyph, const GlyphCall& call) {
    std::vector<PaintedByte> painted;
    if (call.width < 1 || call.height < 1 || call.code < 0) {
        return painted;
    }
    const uint32_t color = static_cast<uint32_t>(call.color);
    const uint8_t bytes[3] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                              static_cast<uint8_t>(color)};
    for (int row = 0; row < 8; ++row) {
        const uint8_t bits = glyph[static_cast<size_t>(row)];
        for (int column = 0; column < 8; ++column) {
            // The high bit is the leftmost column, so 0x81 paints columns 0 and 7.
            if (!(bits & (0x80 >> column))) {
                continue;
            }
            // Widened before adding, since x near INT32_MAX would overflow instead of being
            // clipped.
            const int64_t px = int64_t{call.x} + column;
            const int64_t py = int64_t{call.y} + row;
            if (px < 0 || px >= call.width || py < 0 || py >= call.height) {
                continue;
            }
            const auto at = static_cast<uint64_t>(
                pixel_offset(call.width, call.height, static_cast<int32_t>(px), static_cast<int32_t>(py)));
            for (uint64_t k = 0; k < 3; ++k) {
                painted.push_back({at + k, bytes[k]});
            }
        }
    }
    return painted;
}

void model_paint(std::span<uint8_t> pixels, std::span<const uint8_t> font, const GlyphCall& call) {
    // Must come before the cast below, which would turn -1 into glyph 4294967295.
    if (call.code < 0) {
        return;
    }
    const std::span<const uint8_t, 8> glyph = font.subspan(size_t{8} * static_cast<uint32_t>(call.code)).first<8>();
    for (const PaintedByte& p : model_painted_bytes(glyph, call)) {
        pixels[static_cast<size_t>(p.offset)] = p.value;
    }
}

}  // namespace contract
