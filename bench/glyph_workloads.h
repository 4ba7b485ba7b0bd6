// The glyph painter's workloads: a whole 80x25 console screen of real text
// in a real 8x8 console font, and the same screen of fully set and of empty
// glyphs, painted into a 640x200 frame buffer; and the text a host paints
// after a frame of emulation: a status line, a few lines, the whole screen.
#pragma once

#include <cstdint>
#include <vector>

#include "console_font.h"
#include "glyph_baseline.h"
#include "text_screen.h"

namespace bench {

struct GlyphWorkload {
    const char* name;  // short, one word with dashes
    const char* what;  // a line for the table
    const uint8_t* font;
    std::vector<int32_t> codes;  // one per cell, row by row
    int32_t cells = kCells;      // painted from the top left, row by row
};

// The three workloads over font; the fully set and empty glyphs come from
// a two-glyph table of their own.
std::vector<GlyphWorkload> make_glyph_workloads(const ConsoleFont& font);

// The first 40, 400 and 2000 cells of the text screen: the changed text of
// one frame, to be painted after the host's own work (cache_eviction.h).
std::vector<GlyphWorkload> make_frame_workloads(const ConsoleFont& font);

inline constexpr int32_t kTextColor = 0x00AAAAAA;

// Paints the workload's cells rounds times through fn into pixels
// (kScreenWidth x kScreenHeight x 3 bytes), one call per cell, as a host
// redraws.
void run_glyph_workload(glyphblit_fn fn, uint8_t* pixels, const GlyphWorkload& workload, size_t rounds);

}  // namespace bench
