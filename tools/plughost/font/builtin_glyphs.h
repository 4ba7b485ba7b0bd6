// The pieces the built-in font is made of: glyphs drawn pixel by pixel,
// letters with accents put together from a letter and a mark, and line and
// block glyphs made from the shapes they name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace plughost::builtin {

// Eight rows, row 0 at the top, bit 7 the leftmost pixel.
using Glyph = std::array<uint8_t, 8>;

// A glyph as drawn: eight rows of eight characters, '#' for a set pixel.
struct DrawnGlyph {
    char32_t code;
    std::array<const char*, 8> rows;
};

Glyph pixels_of(const DrawnGlyph& drawn);

// Printable ASCII, U+0020 to U+007E.
std::span<const DrawnGlyph> drawn_ascii();
// The Latin-1 characters that are not a letter with a mark on it.
std::span<const DrawnGlyph> drawn_latin1_symbols();

// A Latin-1 letter with an accent, cedilla or stroke, made from its base
// letter (found through base_glyph); nullopt for any other code point.
std::optional<Glyph> composed_letter(char32_t code, const std::function<Glyph(char32_t)>& base_glyph);

// Box drawing (U+2500 to U+257F) and block elements (U+2580 to U+259F).
std::optional<Glyph> line_or_block(char32_t code);

}  // namespace plughost::builtin
