#include "screen.h"

#include <algorithm>

#include "tools/common/font/builtin_font.h"
#include "tools/common/picture/frame_buffer.h"
#include "tools/common/picture/png_writer.h"

namespace plughost_run {

Screen::Screen() { cells_.fill(U' '); }

void Screen::put(char32_t c) {
    switch (c) {
        case U'\n':
            row_ = std::min(row_ + 1, kScreenRows);
            column_ = 0;
            return;
        case U'\r':
            column_ = 0;
            return;
        case U'\b':
            column_ = column_ > 0 ? std::min(column_, kScreenColumns) - 1 : 0;
            return;
        case U'\t':
            if (column_ < kScreenColumns - 1) {
                column_ = std::min((column_ / 8 + 1) * 8, kScreenColumns - 1);
            }
            return;
        default:
            break;
    }
    // C0 and C1 controls and DEL move nothing and paint nothing.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        return;
    }
    if (column_ == kScreenColumns) {
        column_ = 0;
        row_ = std::min(row_ + 1, kScreenRows);
    }
    if (row_ == kScreenRows) {
        // Scroll: the top row becomes the new bottom one, blank.
        std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(top_ * kScreenColumns), kScreenColumns, U' ');
        top_ = (top_ + 1) % kScreenRows;
        row_ = kScreenRows - 1;
    }
    cells_[((top_ + row_) % kScreenRows) * kScreenColumns + column_] = c;
    ++column_;
}

char32_t Screen::cell(size_t row, size_t column) const {
    return cells_[((top_ + row) % kScreenRows) * kScreenColumns + column];
}

std::vector<uint8_t> screen_png(const std::string& path, const Screen& screen, const contract::GlyphExports& glyph) {
    const plughost::readers::Font& font = plughost::builtin_font();
    // One cell of border round the screen, as the demo has.
    plughost::FrameBuffer frame(static_cast<int32_t>(kScreenColumns + 2) * 8, static_cast<int32_t>(kScreenRows + 2) * 8,
                                0x102040);
    for (size_t r = 0; r < kScreenRows; ++r) {
        for (size_t c = 0; c < kScreenColumns; ++c) {
            const char32_t code = screen.cell(r, c);
            if (code == U' ') {
                continue;
            }
            // As plughost render paints: through the font's Unicode table,
            // its replacement glyph for a character it lacks.
            frame.paint(glyph, font.glyphs, static_cast<int32_t>(8 * (c + 1)), static_cast<int32_t>(8 * (r + 1)),
                        font.glyph_or_replacement(code), 0xE0E0C0);
        }
    }
    return plughost::png_bytes(path, plughost::scaled(frame, 2));
}

}  // namespace plughost_run
