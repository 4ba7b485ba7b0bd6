// A cell that is not wholly inside the buffer: clipped to it, its visible
// rows painted a set pixel at a time.  A null pointer, a width or height
// below 1 or a negative code paints nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "paint.h"

namespace ez80::glyphblit {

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

// Any cell, clipped to the buffer.  Width and height come widened to 64
// bits, as the caller has them, and stay so for the offsets.
[[gnu::noinline]] inline void paint_clipped(uint8_t* pixels, const uint8_t* font, int64_t width, int64_t height,
                                            int32_t x, int32_t y, int32_t code, int32_t color) {
    if (!pixels || !font || width <= 0 || height <= 0 || code < 0) {
        return;
    }
    const Color bytes = color_bytes(static_cast<uint32_t>(color));
    const uint8_t* glyph = font + 8 * static_cast<ptrdiff_t>(code);
    const int64_t stride = width * 3;

    // Rows and columns of the cell that fall inside the buffer.  64-bit
    // arithmetic: x + 8 and width - x cannot overflow there.
    const int64_t left = x, top = y;
    const int first_col = left < 0 ? static_cast<int>(-left < 8 ? -left : 8) : 0;
    const int last_col = left + 8 > width ? static_cast<int>(width - left < 0 ? 0 : width - left) : 8;
    const int first_row = top < 0 ? static_cast<int>(-top < 8 ? -top : 8) : 0;
    const int last_row = top + 8 > height ? static_cast<int>(height - top < 0 ? 0 : height - top) : 8;
    if (first_col >= last_col || first_row >= last_row) {
        return;
    }
    // Bit 7 - i is column i; keep the columns first_col .. last_col - 1.
    const uint32_t mask = (0xFFu >> first_col) & (0xFFu << (8 - last_col));

    // Offset of the cell's column 0 in its first painted row.
    const int64_t row_offset = ((height - 1 - (top + first_row)) * width + left) * 3;
    paint_rows(pixels, row_offset, stride, glyph, first_row, last_row, mask, bytes);
}

}  // namespace ez80::glyphblit
