// The plug-in's one export.  A cell wholly inside the buffer, the usual
// case, is recognised with two compares and painted without a branch on its
// pixels; a clipped cell goes through the general row loop.
#include <ez80-plugins/glyphblit.h>
#include "paint.h"
#include "paint_inside.h"

namespace {

// Any cell, clipped to the buffer, through the general row loop.  Width
// and height come widened, as the caller has them at hand (taking the
// int32 values again would make it keep both in registers on its own fast
// path), and stay 64-bit here, where the offsets need them so.
[[gnu::noinline]] void paint_clipped(uint8_t* pixels, const uint8_t* font, int64_t width, int64_t height, int32_t x,
                                     int32_t y, int32_t code, int32_t color) {
    using glyphblit_impl::Color;
    if (!pixels || !font || width <= 0 || height <= 0 || code < 0) {
        return;
    }
    const Color bytes{static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)};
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
    glyphblit_impl::paint_rows(pixels, row_offset, stride, glyph, first_row, last_row, mask, bytes);
}

}  // namespace

extern "C" GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width,
                                                          int32_t height, int32_t x, int32_t y, int32_t code,
                                                          int32_t color) {
    // x and y taken as unsigned: a negative one is too large to pass.  A
    // width or height below 8 lets no cell pass.
    const int64_t wide_width = width, wide_height = height;
    if (int64_t{static_cast<uint32_t>(x)} + 8 > wide_width || int64_t{static_cast<uint32_t>(y)} + 8 > wide_height)
        [[unlikely]] {
        return paint_clipped(pixels, font, wide_width, wide_height, x, y, code, color);
    }
    if (code < 0) [[unlikely]] {
        return;
    }
    if (!pixels || !font) [[unlikely]] {
        return;
    }
    const uint8_t* glyph = font + 8 * static_cast<ptrdiff_t>(code);
    const uint64_t rows = glyphblit_impl::glyph_rows(glyph);
    if (rows == 0) {
        return;
    }
    // The cell is inside, so these offsets fit the address space even
    // where ptrdiff_t is 32 bits.
    const auto stride = static_cast<ptrdiff_t>(wide_width * 3);
    uint8_t* top = pixels + static_cast<ptrdiff_t>((wide_height - 1 - y) * wide_width * 3 + int64_t{x} * 3);
    glyphblit_impl::paint_glyph_inside(top, stride, rows, static_cast<uint32_t>(color));
}
