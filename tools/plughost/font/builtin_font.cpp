/*
 * Builds the 8x8 font in memory on the first call and returns the same object afterwards. Drawn
 * glyphs go in first, since accented letters and the replacement character are made from glyphs
 * already in the table. Rows go into one byte array, and the Unicode table maps codes to glyph
 * indexes.
 */
#include "builtin_font.h"

#include <unordered_map>

#include "builtin_glyphs.h"

namespace plughost {

namespace {

using builtin::Glyph;

class FontBuilder {
public:
    FontBuilder() {
        font_.format = "built-in";
        font_.has_unicode_table = true;
        add_glyph(Glyph{});  // glyph 0: blank, for code points nobody asked for
    }

    // The first glyph added for a code keeps the mapping; a repeat still appends its rows.
    void add(char32_t code, const Glyph& g) { font_.unicode.try_emplace(code, add_glyph(g)); }

    // A code not yet added gives a blank glyph.
    Glyph glyph(char32_t code) const {
        Glyph g{};
        const auto it = font_.unicode.find(code);
        if (it != font_.unicode.end()) {
            for (size_t r = 0; r < 8; ++r) {
                g[r] = font_.glyphs[it->second * 8 + r];
            }
        }
        return g;
    }

    readers::Font take() { return std::move(font_); }

private:
    // Returns the count before raising it: index 2 owns bytes 16 to 23.
    uint32_t add_glyph(const Glyph& g) {
        for (const uint8_t row : g) {
            font_.glyphs.push_back(row);
        }
        return font_.glyph_count++;
    }

    readers::Font font_;
};

readers::Font build() {
    FontBuilder b;
    for (const auto& d : builtin::drawn_ascii()) {
        b.add(d.code, builtin::pixels_of(d));
    }
    for (const auto& d : builtin::drawn_latin1_symbols()) {
        b.add(d.code, builtin::pixels_of(d));
    }
    // Codes without a composition, such as 0xD7, give nullopt and keep any glyph added above.
    for (char32_t code = 0xC0; code <= 0xFF; ++code) {
        if (const auto g = builtin::composed_letter(code, [&](char32_t base) { return b.glyph(base); })) {
            b.add(code, *g);
        }
    }
    for (char32_t code = 0x2500; code <= 0x259F; ++code) {
        if (const auto g = builtin::line_or_block(code)) {
            b.add(code, *g);
        }
    }
    // The replacement character: a question mark cut out of a full cell.
    Glyph replacement = b.glyph(U'?');
    for (uint8_t& row : replacement) {
        row = static_cast<uint8_t>(~row);
    }
    b.add(0xFFFD, replacement);
    return b.take();
}

}  // namespace

const readers::Font& builtin_font() {
    static const readers::Font font = build();
    return font;
}

}  // namespace plughost
