#include "glyph_workloads.h"

#include "text_screen.h"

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

// noipa: one loop for plug-in and baseline alike.
__attribute__((noipa)) void run_glyph_workload(BlitFn fn, uint8_t* pixels, const GlyphWorkload& workload,
                                               size_t rounds) {
    const int32_t* const codes = workload.codes.data();
    for (size_t round = 0; round < rounds; ++round) {
        const int32_t* code = codes;
        for (int32_t y = 0; y < kScreenHeight; y += 8) {
            for (int32_t x = 0; x < kScreenWidth; x += 8) {
                fn(pixels, workload.font, kScreenWidth, kScreenHeight, x, y, *code++, kTextColour);
            }
        }
    }
}

}  // namespace bench
