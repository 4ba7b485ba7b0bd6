// What the CLI tests make and read: a scratch folder per test, fonts the
// test writes itself (PSF1 and PSF2, plain or gzip), and PNGs decoded by
// libpng for comparing pixels with what the font says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plughost::test {

// A fresh, empty folder for each test.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir;

    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::filesystem::path write(const std::string& name, const std::string& text) const;
    // Names in dir, sorted.
    std::vector<std::string> files() const;
};

// A font of the test's own: glyph n has a pattern nobody else has, except
// glyph 0 and the glyph for ' ', which are blank.
struct TestFont {
    uint32_t count = 0;
    std::vector<uint8_t> glyphs;           // count * 8
    std::map<char32_t, uint32_t> unicode;  // empty: no table
};

// 300 glyphs (PSF2 can go past 256): printable ASCII at glyph cp + 1 so the
// table matters, 'é' at 200, '€' at 280, U+FFFD at 299.
TestFont unicode_test_font();
// 256 glyphs and no table: glyph n is code point n.
TestFont plain_test_font();

std::vector<uint8_t> psf1(const TestFont& font);  // padded to 256 or 512 glyphs
std::vector<uint8_t> psf2(const TestFont& font);
std::vector<uint8_t> gzip(const std::vector<uint8_t>& bytes);

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // top row first

    uint32_t at(uint32_t x, uint32_t y) const;  // 0xRRGGBB
};

// The glyph a font draws for a code point, the way a console does: through
// its table when it has one, else the code point itself below the count;
// a missing one as U+FFFD's glyph, else '?''s.
uint32_t expected_glyph(const TestFont& font, char32_t cp);

// Decodes a PNG with libpng; fails the test when it cannot.
Picture read_png(const std::filesystem::path& path);

// Checks the cell at picture position (x, y): a pixel whose glyph bit is
// set is fg (or, without fg, one colour other than bg for the whole cell),
// any other is bg.  Returns what differed, empty when nothing.
std::string compare_cell(const Picture& picture, uint32_t x, uint32_t y, const uint8_t* glyph,
                         std::optional<uint32_t> fg, uint32_t bg);

}  // namespace plughost::test
