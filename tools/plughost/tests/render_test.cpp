// plughost render with fonts the test writes itself (PSF1 and PSF2, with
// and without a Unicode table, plain and gzip) and with the installed
// console font: every cell of the picture holds exactly the font's glyph.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_tool.h"
#include "test_files.h"
#include "tools/common/readers/psf_font.h"
#include "tools/common/readers/utf8.h"

namespace plughost::test {
namespace {

constexpr uint32_t kFg = 0x11AA33;
constexpr uint32_t kBg = 0x000080;

// Checks a rendered picture: a one-cell margin, then rows of cells.
void expect_cells(const Picture& picture, const std::vector<std::vector<const uint8_t*>>& rows, uint32_t fg,
                  uint32_t bg) {
    size_t widest = 1;
    for (const auto& row : rows) {
        widest = std::max(widest, row.size());
    }
    ASSERT_EQ(picture.width, (widest + 2) * 8);
    ASSERT_EQ(picture.height, (rows.size() + 2) * 8);
    static const uint8_t blank[8] = {};
    for (size_t r = 0; r < rows.size() + 2; ++r) {
        for (size_t c = 0; c < widest + 2; ++c) {
            const bool inside = r >= 1 && r <= rows.size() && c >= 1 && c <= rows[r - 1].size();
            const uint8_t* glyph = inside ? rows[r - 1][c - 1] : blank;
            const std::string diff =
                compare_cell(picture, static_cast<uint32_t>(8 * c), static_cast<uint32_t>(8 * r), glyph, fg, bg);
            EXPECT_EQ(diff, "") << "cell row " << r << ", column " << c;
        }
    }
}

struct FontCase {
    const char* name;
    bool psf2;
    bool unicode;
    bool gzipped;
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

std::string font_case_name(const ::testing::TestParamInfo<FontCase>& param) { return param.param.name; }

class RenderWithTestFont : public ScratchTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(RenderWithTestFont, PaintsTheFontsGlyphForEachCharacter) {
    const FontCase& c = GetParam();
    const TestFont font = c.unicode ? unicode_test_font() : plain_test_font();
    std::vector<uint8_t> bytes = c.psf2 ? psf2(font) : psf1(font);
    if (c.gzipped) {
        bytes = gzip(bytes);
    }
    write("font.psf", bytes);
    // ASCII, a Latin-1 letter, a glyph beyond the 256th (with a table), and
    // a snowman no font here has.
    const std::u32string text = U"Hé€☃ ~A";
    const ToolRun run =
        run_plughost(dir, {"render", "--font", "font.psf", "--fg", "11aa33", "--bg", "#000080", "-o", "out.png",
                           readers::encode_utf8(U'H') + "\xc3\xa9\xe2\x82\xac\xe2\x98\x83 ~A"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // With a table the snowman is missing; without one, € and the snowman.
    EXPECT_NE(run.out.find(c.unicode ? "1 character is not in the font" : "2 characters are not in the font"),
              std::string::npos)
        << run.out;
    std::vector<const uint8_t*> row;
    for (char32_t cp : text) {
        row.push_back(&font.glyphs[expected_glyph(font, cp) * 8]);
    }
    expect_cells(read_png(dir / "out.png"), {row}, kFg, kBg);
    EXPECT_EQ(files(), (std::vector<std::string>{"font.psf", "out.png"}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderWithTestFont,
    ::testing::Values(FontCase{"psf1_table", false, true, false}, FontCase{"psf1_table_gzip", false, true, true},
                      FontCase{"psf1_no_table", false, false, false}, FontCase{"psf2_table", true, true, false},
                      FontCase{"psf2_table_gzip", true, true, true}, FontCase{"psf2_no_table_gzip", true, false, true}),
    font_case_name);

using Render = ScratchTest;

TEST_F(Render, WrapsAtSpacesOrCutsLongWordsAndReadsStandardInput) {
    const TestFont font = unicode_test_font();
    write("font.psf", psf2(font));
    // A tab goes to the next multiple of 8; the final newline ends the last
    // line rather than adding an empty one.
    const ToolRun run = run_plughost(
        dir,
        {"render", "--font", "font.psf", "--columns", "0x5", "--fg", "ffffff", "--bg", "000000", "-o", "w.png", "-"},
        "aaaa bbbb cc\nabcdefghijk\n\tz\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto glyphs = [&](const std::u32string& s) {
        std::vector<const uint8_t*> row;
        for (char32_t cp : s) {
            row.push_back(&font.glyphs[expected_glyph(font, cp) * 8]);
        }
        return row;
    };
    // "\tz" is eight spaces and z: broken at the space after the fifth.
    expect_cells(read_png(dir / "w.png"),
                 {glyphs(U"aaaa"), glyphs(U"bbbb"), glyphs(U"cc"), glyphs(U"abcde"), glyphs(U"fghij"), glyphs(U"k"),
                  glyphs(U"     "), glyphs(U"  z")},
                 0xFFFFFF, 0x000000);
}

// The font's and the picture's names reach the summary escaped.
TEST_F(Render, TheSummaryNamesFilesWithControlBytesEscaped) {
    write("f\x1b[1m.psf", psf2(unicode_test_font()));
    const ToolRun run = run_plughost(dir, {"render", "--font", "f\x1b[1m.psf", "-o", "p\a.png", "ab"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find_first_of("\x1b\a"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("f\\x1b[1m.psf into p\\x07.png ("), std::string::npos) << run.out;
}

TEST_F(Render, TheInstalledConsoleFontDrawsEveryCharacter) {
    if (!std::filesystem::exists(DEFAULT_FONT)) {
        GTEST_SKIP() << "the console font " << DEFAULT_FONT << " is not installed (console-setup-linux)";
    }
    const readers::Font font = readers::read_font_file(DEFAULT_FONT);
    const std::u32string text = U"Hello, Grüße!";
    const ToolRun run = run_plughost(dir, {"render", "--fg", "ffffff", "--bg", "000000", "-o", "c.png",
                                           "Hello, Gr\xc3\xbc\xc3\x9f"
                                           "e!"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(DEFAULT_FONT), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("not in the font"), std::string::npos) << run.out;
    std::vector<const uint8_t*> row;
    for (char32_t cp : text) {
        const auto glyph = font.glyph_for(cp);
        ASSERT_TRUE(glyph.has_value()) << "the console font lacks U+" << std::hex << static_cast<uint32_t>(cp);
        row.push_back(&font.glyphs[*glyph * 8]);
    }
    expect_cells(read_png(dir / "c.png"), {row}, 0xFFFFFF, 0x000000);
}

TEST_F(Render, ColorNamesAndScaleMakeBigPixelsOfTheNamedColors) {
    const TestFont font = plain_test_font();
    write("font.psf", psf1(font));
    const ToolRun plain = run_plughost(
        dir, {"render", "--font", "font.psf", "--fg", "bright-yellow", "--bg", "blue", "-o", "one.png", "Ab"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    expect_cells(read_png(dir / "one.png"), {{&font.glyphs['A' * 8], &font.glyphs['b' * 8]}}, 0xFFFF00, 0x0000EE);
    const ToolRun big = run_plughost(dir, {"render", "--font", "font.psf", "--fg", "bright-yellow", "--bg", "blue",
                                           "--scale", "3", "-o", "three.png", "Ab"});
    ASSERT_EQ(big.status, 0) << big.err;
    const Picture one = read_png(dir / "one.png"), three = read_png(dir / "three.png");
    ASSERT_EQ(three.width, one.width * 3);
    ASSERT_EQ(three.height, one.height * 3);
    for (uint32_t y = 0; y < three.height; ++y) {
        for (uint32_t x = 0; x < three.width; ++x) {
            ASSERT_EQ(three.at(x, y), one.at(x / 3, y / 3)) << "pixel " << x << ", " << y;
        }
    }
}

// Without the console font render paints with the built-in one and says
// so in its report; why, and which package brings the font, only under
// --verbose, not on every run.
TEST_F(Render, WithoutTheConsoleFontFallsBackToTheBuiltInFont) {
    const bool installed = std::filesystem::exists(DEFAULT_FONT);
    const ToolRun run = run_plughost(dir, {"render", "-o", "out.png", "hi"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ToolRun verbose = run_plughost(dir, {"render", "--verbose", "-o", "out.png", "hi"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    if (installed) {
        EXPECT_EQ(verbose.err, "");
        GTEST_SKIP() << "the console font " << DEFAULT_FONT << " is installed, so render does not fall back";
    }
    EXPECT_NE(run.out.find("with the built-in font"), std::string::npos) << run.out;
    EXPECT_NE(verbose.err.find("plughost render: note: the console font"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("console-setup-linux"), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace plughost::test
