// Painting one cell: the rows of a glyph into the bottom-up frame buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace glyphblit_impl {

// The three bytes of a painted pixel, in memory order.
struct Color {
    uint8_t b0, b1, b2;
};

// Paints glyph rows first .. last-1 (top row 0) of a clipped cell: only
// columns whose bit is in mask are painted.  row_offset is the byte offset
// of the cell's column 0 in row `first`; each row down is one stride back.
// Offsets stay integers until they name a painted pixel, since the cell's
// column 0 or the row after its last may lie outside the buffer.
inline void paint_rows(uint8_t* pixels, int64_t row_offset, int64_t stride, const uint8_t* glyph, int first, int last,
                       uint32_t mask, Color c) {
    for (int r = first; r < last; ++r, row_offset -= stride) {
        uint32_t bits = glyph[r] & mask;
        while (bits) {
            // Highest set bit first: bit 7 is the leftmost pixel.
            const int i = std::countl_zero(static_cast<uint8_t>(bits));
            uint8_t* p = pixels + (row_offset + 3 * i);
            p[0] = c.b0;
            p[1] = c.b1;
            p[2] = c.b2;
            bits &= ~(0x80u >> i);
        }
    }
}

}  // namespace glyphblit_impl
