/*
 * Builds lists of glyph codes with the font table they index, and paints them cell by cell through
 * whichever painter is passed in. The workloads hold bare pointers to glyph data, so the font they
 * were made from must outlive them and stay unchanged.
 */
#include "glyph_workloads.h"

#include <tuple>

namespace bench {

namespace {

// Glyph 0 empty, glyph 1 every pixel set.
constexpr uint8_t kSolidAndEmpty[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

std::vector<GlyphWorkload> make_glyph_workloads(const ConsoleFont& font) {
    return {
        {"text-screen", "80x25 text screen", font.glyphs.data(), text_screen_codes(font)},
        {"full-glyphs", "fully set glyphs", kSolidAndEmpty, std::vector<int32_t>(kCells, 1)},
        {"empty-glyphs", "empty glyphs", kSolidAndEmpty, std::vector<int32_t>(kCells, 0)},
    };
}

std::vector<GlyphWorkload> make_frame_workloads(const ConsoleFont& font) {
    std::vector<GlyphWorkload> frames;
    for (const auto& [name, what, cells] : {std::tuple{"frame-40", "40 glyphs, a status line", 40},
                                            std::tuple{"frame-400", "400 glyphs, five lines", 400},
                                            std::tuple{"frame-2000", "2000 glyphs, the whole screen", kCells}}) {
        // Each frame keeps the codes of the full screen; cells alone limits how many are painted.
        frames.push_back({name, what, font.glyphs.data(), text_screen_codes(font), cells});
    }
    return frames;
}

// noipa: one loop for plug-in and baseline alike.
__attribute__((noipa)) void run_glyph_workload(glyphblit_fn fn, uint8_t* pixels, const GlyphWorkload& workload,
                                               size_t rounds) {
    const int32_t* const codes = workload.codes.data();
    const int32_t cells = workload.cells;
    for (size_t round = 0; round < rounds; ++round) {
        int32_t cell = 0;
        // Only cells bounds y, so it must not exceed kCells or the number of codes. With 80 cells
        // to a row, 40 cells stop halfway along the first row and 400 end after y = 32.
        for (int32_t y = 0; cell < cells; y += 8) {
            for (int32_t x = 0; x < kScreenWidth && cell < cells; x += 8, ++cell) {
                fn(pixels, workload.font, kScreenWidth, kScreenHeight, x, y, codes[cell], kTextColor);
            }
        }
    }
}

}  // namespace bench
