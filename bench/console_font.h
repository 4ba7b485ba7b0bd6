// A Linux console font (PSF version 1, gzip-compressed, as Debian ships
// them in /usr/share/consolefonts) read into the glyph-table layout the
// glyph plug-in takes: 8 bytes per glyph, bit 7 the leftmost pixel.  Only
// 8-pixel-high fonts fit that layout.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {

struct ConsoleFont {
    std::vector<uint8_t> glyphs;                    // 8 bytes per glyph
    std::unordered_map<char32_t, int32_t> by_char;  // from the font's Unicode table
    int32_t glyph_count = 0;

    // The glyph that shows c: the font's own mapping, or the glyph of the
    // same number when the font has no table or no entry for c.
    int32_t glyph_for(char32_t c) const;
};

// Reads path; on failure returns false with the reason in *error.
bool load_console_font(const std::string& path, ConsoleFont* font, std::string* error);

}  // namespace bench
