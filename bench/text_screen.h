// A console screen of real text for the glyph benchmarks: 80 columns by 25
// rows, as a terminal shows it, spaces and all.
#pragma once

#include <cstdint>
#include <vector>

#include "console_font.h"

namespace bench {

inline constexpr int32_t kColumns = 80;
inline constexpr int32_t kRows = 25;
inline constexpr int32_t kCells = kColumns * kRows;
inline constexpr int32_t kScreenWidth = kColumns * 8;  // 640
inline constexpr int32_t kScreenHeight = kRows * 8;    // 200

// The screen's glyph codes in font, row by row from the top left.
std::vector<int32_t> text_screen_codes(const ConsoleFont& font);

// The fraction of the screen's cell pixels that are set, for the report.
double set_pixel_share(const ConsoleFont& font, const std::vector<int32_t>& codes);

}  // namespace bench
