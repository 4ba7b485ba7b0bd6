// The console as a picture: a text screen of 64 columns and 24 rows that
// the program's output is written into as a terminal writes it, painted
// cell by cell through the glyph plug-in with plughost's built-in font, as
// a host paints its text screen once a frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/plugin_exports.h"

namespace plughost_run {

inline constexpr size_t kScreenColumns = 64;
inline constexpr size_t kScreenRows = 24;

// The cells and the cursor, and nothing of the output that has scrolled
// away.  Given code points: \n starts the next row at its first column
// (the console's newline is a terminal's CR LF), \r returns to the first
// column, \b moves back one column (not past the first), \t moves to the
// next multiple of 8 (not past the last column); other control characters
// are ignored.  A character written past the last column wraps to the
// next row, and a row below the last scrolls the screen up one row, only
// when a character is written into it: a final newline leaves no blank
// row at the bottom.
class Screen {
public:
    Screen();
    void put(char32_t c);
    // The cell at row (0 the top) and column, U' ' when blank.
    char32_t cell(size_t row, size_t column) const;

private:
    std::array<char32_t, kScreenColumns * kScreenRows> cells_;
    size_t top_ = 0;     // the row of cells_ shown at the top
    size_t row_ = 0;     // the cursor; row_ == kScreenRows is below the last row
    size_t column_ = 0;  // column_ == kScreenColumns is past the last column
};

// The screen as a PNG file's bytes, for the output named path; throws
// plughost::Failure naming the path.
std::vector<uint8_t> screen_png(const std::string& path, const Screen& screen, const contract::GlyphExports& glyph);

}  // namespace plughost_run
