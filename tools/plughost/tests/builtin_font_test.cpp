// plughost's own font: every character it promises has a glyph of its own,
// the blank ones are blank and the others are not, and render paints it.
#include <gtest/gtest.h>

#include <map>

#include "run_tool.h"
#include "test_files.h"
#include "tools/common/font/builtin_font.h"

namespace plughost::test {
namespace {

struct Range {
    char32_t first, last;
};

// Printable ASCII, Latin-1, box drawing, block elements, the replacement.
constexpr Range kPromised[] = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x2500, 0x259F}, {0xFFFD, 0xFFFD}};

std::array<uint8_t, 8> glyph_bytes(const readers::Font& font, uint32_t glyph) {
    std::array<uint8_t, 8> g{};
    std::copy_n(font.glyphs.begin() + glyph * 8, 8, g.begin());
    return g;
}

TEST(BuiltinFont, EveryPromisedCharacterHasADistinctGlyph) {
    const readers::Font& font = plughost::builtin_font();
    ASSERT_EQ(font.glyphs.size(), size_t{font.glyph_count} * 8);
    std::map<std::array<uint8_t, 8>, char32_t> seen;
    for (const Range& r : kPromised) {
        for (char32_t cp = r.first; cp <= r.last; ++cp) {
            const auto glyph = font.glyph_for(cp);
            ASSERT_TRUE(glyph.has_value()) << "no glyph for U+" << std::hex << static_cast<uint32_t>(cp);
            ASSERT_LT(*glyph, font.glyph_count);
            const auto bytes = glyph_bytes(font, *glyph);
            const bool blank = bytes == std::array<uint8_t, 8>{};
            // The space and the no-break space are the only blank ones.
            EXPECT_EQ(blank, cp == 0x20 || cp == 0xA0) << "U+" << std::hex << static_cast<uint32_t>(cp);
            if (cp == 0xA0) {
                continue;
            }
            const auto [it, added] = seen.emplace(bytes, cp);
            EXPECT_TRUE(added) << "U+" << std::hex << static_cast<uint32_t>(cp) << " looks like U+"
                               << static_cast<uint32_t>(it->second);
        }
    }
    EXPECT_EQ(font.replacement_glyph(), *font.glyph_for(0xFFFD));
    EXPECT_FALSE(font.glyph_for(0x2600).has_value());
}

// The font is the file in the tree, byte for byte, read as any PSF2 file
// with a Unicode table is.
TEST(BuiltinFont, IsTheTreesFontFileReadByThePsfReader) {
    const std::string file = slurp(BUILTIN_FONT_FILE);
    const std::span<const uint8_t> built = plughost::builtin_font_file();
    ASSERT_EQ(std::string(built.begin(), built.end()), file);
    const readers::Font read = readers::read_font_file(BUILTIN_FONT_FILE);
    const readers::Font& font = plughost::builtin_font();
    EXPECT_EQ(font.format, "PSF2");
    EXPECT_TRUE(font.has_unicode_table);
    EXPECT_EQ(font.glyphs, read.glyphs);
    EXPECT_EQ(font.unicode, read.unicode);
}

using RenderBuiltin = ScratchTest;

TEST_F(RenderBuiltin, PaintsTheBuiltInGlyphs) {
    const readers::Font& font = plughost::builtin_font();
    const std::u32string text = U"Grüße ─┼█▒";
    const ToolRun run =
        run_plughost(dir, {"render", "--font", "builtin", "--fg", "ffffff", "--bg", "000000", "-o", "b.png",
                           "Gr\xc3\xbc\xc3\x9f"
                           "e \xe2\x94\x80\xe2\x94\xbc\xe2\x96\x88\xe2\x96\x92"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("with the built-in font"), std::string::npos) << run.out;
    const Picture picture = read_png(dir / "b.png");
    ASSERT_EQ(picture.width, (text.size() + 2) * 8);
    for (size_t c = 0; c < text.size(); ++c) {
        const auto glyph = glyph_bytes(font, font.glyph_or_replacement(text[c]));
        EXPECT_EQ(compare_cell(picture, static_cast<uint32_t>(8 * (c + 1)), 8, glyph.data(), 0xFFFFFF, 0x000000), "")
            << "column " << c;
    }
}

}  // namespace
}  // namespace plughost::test
