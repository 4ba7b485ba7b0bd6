#include "screen.h"

#include "tools/plughost/font/builtin_font.h"
#include "tools/plughost/picture/frame_buffer.h"
#include "tools/plughost/picture/png_writer.h"
#include "tools/plughost/picture/text_layout.h"

namespace plughost_run {

void write_screen_png(const std::string& path, const std::string& console, const contract::GlyphExports& glyph) {
    // Console bytes are Latin-1, which is where Unicode starts.
    std::u32string text;
    for (const char c : console) {
        text += static_cast<char32_t>(static_cast<unsigned char>(c));
    }
    const auto rows = plughost::lay_out(text, kScreenColumns, [](size_t, size_t) { return true; });
    const plughost::readers::Font& font = plughost::builtin_font();
    // One cell of border round the screen, as the demo has.
    plughost::FrameBuffer frame((kScreenColumns + 2) * 8, (kScreenRows + 2) * 8, 0x102040);
    const size_t count = rows ? rows->count() : 0;
    // A console scrolls: the screen shows the last rows.
    const size_t first = count > kScreenRows ? count - kScreenRows : 0;
    for (size_t r = first; r < count; ++r) {
        const std::u32string_view row = rows->row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            if (row[c] == U' ') {
                continue;
            }
            frame.paint(glyph, font.glyphs, static_cast<int32_t>(8 * (c + 1)),
                        static_cast<int32_t>(8 * (r - first + 1)), font.glyph_or_replacement(row[c]), 0xE0E0C0);
        }
    }
    plughost::write_png(path, plughost::scaled(frame, 2));
}

}  // namespace plughost_run
