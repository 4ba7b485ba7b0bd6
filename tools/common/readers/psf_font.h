// PSF1 and PSF2 console fonts with 8x8 glyphs, as glyph tables for the
// glyph plug-in: 8 bytes per glyph, row 0 first, bit 7 the leftmost pixel,
// which is how both formats store an 8-pixel-wide glyph.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace plughost::readers {

struct Font {
    std::string format;  // "PSF1" or "PSF2"
    uint32_t glyph_count = 0;
    std::vector<uint8_t> glyphs;  // glyph_count * 8 bytes
    bool has_unicode_table = false;
    std::unordered_map<char32_t, uint32_t> unicode;  // code point -> glyph; the first glyph listed wins

    // The glyph for a code point: through the Unicode table when the font
    // has one, otherwise the code point itself when it is below the count.
    std::optional<uint32_t> glyph_for(char32_t code_point) const;
    // What stands in for a missing character: U+FFFD, else '?', else glyph 0.
    uint32_t replacement_glyph() const;
    uint32_t glyph_or_replacement(char32_t code_point) const {
        return glyph_for(code_point).value_or(replacement_glyph());
    }
};

// Parses an uncompressed PSF1 or PSF2 font.  Anything that is not an 8x8
// font whose counts fit the data is an InputError.
Font parse_psf(std::span<const uint8_t> bytes);

// Parses a font that may be gzip-compressed.
Font parse_font(std::span<const uint8_t> bytes);

// Reads and parses a font file, plain or gzip-compressed.
Font read_font_file(const std::string& path);

}  // namespace plughost::readers
