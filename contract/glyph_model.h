// The glyph painting rules as a plain model: one pixel at a time, each
// tested against the buffer on its own, so that it shares nothing with the
// plug-in's clip-once row loop and the two can check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace contract {

// The arguments of one glyphblit call, but the two pointers.
struct GlyphCall {
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t code = 0;
    int32_t color = 0;
};

// Byte offset of pixel (x, y), picture coordinates, in a bottom-up buffer.
int64_t pixel_offset(int32_t width, int32_t height, int32_t x, int32_t y);

// One byte the call paints: its offset in the frame buffer and its value.
struct PaintedByte {
    uint64_t offset = 0;
    uint8_t value = 0;

    bool operator==(const PaintedByte&) const = default;
};

// Every byte the call paints with this glyph (its 8 row bytes), in order
// of rows, columns and colour bytes: every set bit whose pixel lies in the
// buffer.  Nothing when width or height is below 1 or code is negative.
// The buffer itself is not needed, so this serves buffers of any size.
std::vector<PaintedByte> model_painted_bytes(std::span<const uint8_t, 8> glyph, const GlyphCall& call);

// What the call must leave in pixels, which holds width * height * 3 bytes
// (nothing when either is below 1): every set bit of the glyph whose pixel
// lies in the buffer is painted, nothing else changes.  A negative code
// paints nothing.  font must hold the glyph.
void model_paint(std::span<uint8_t> pixels, std::span<const uint8_t> font, const GlyphCall& call);

}  // namespace contract
