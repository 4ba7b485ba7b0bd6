// The plug-in's one export.  A cell wholly inside the buffer is painted by
// the branch-free painter (paint.h); any other cell is clipped to the
// buffer (clip.h).
#include <ez80-plugins/glyphblit.h>
#include "clip.h"
#include "paint.h"

extern "C" GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width,
                                                          int32_t height, int32_t x, int32_t y, int32_t code,
                                                          int32_t color) {
    namespace impl = ez80::glyphblit;
    // x and y taken as unsigned: a negative one is too large to pass.  A
    // width or height below 8 lets no cell pass.
    const int64_t wide_width = width, wide_height = height;
    if (int64_t{static_cast<uint32_t>(x)} + 8 > wide_width || int64_t{static_cast<uint32_t>(y)} + 8 > wide_height)
        [[unlikely]] {
        return impl::paint_clipped(pixels, font, wide_width, wide_height, x, y, code, color);
    }
    if (code < 0) [[unlikely]] {
        return;
    }
    if (!pixels || !font) [[unlikely]] {
        return;
    }
    const uint8_t* glyph = font + 8 * static_cast<ptrdiff_t>(code);
    const uint64_t rows = impl::glyph_rows(glyph);
    if (rows == 0) {
        return;
    }
    // The cell is inside, so these offsets fit the address space even
    // where ptrdiff_t is 32 bits.
    const auto stride = static_cast<ptrdiff_t>(wide_width * 3);
    uint8_t* top = pixels + static_cast<ptrdiff_t>((wide_height - 1 - y) * wide_width * 3 + int64_t{x} * 3);
    impl::paint_glyph_inside(top, stride, rows, static_cast<uint32_t>(color));
}
