/*
 * Gives each test a scratch folder, builds small bitmap fonts in memory, encodes them as PSF1 or
 * PSF2, and checks decoded PNG pixels against them. The builders, both encoders and compare_cell
 * share one glyph layout: 8 by 8 pixels, one byte per row, top row first, highest bit leftmost.
 * Glyph n therefore starts at byte n * 8 of TestFont::glyphs, which is how an index from
 * expected_glyph leads to the bytes compare_cell takes.
 */
#include "test_files.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "testkit/gzip_bytes.h"

namespace plughost::test {

namespace fs = std::filesystem;

void ScratchTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names. Left in, they would nest folders, and
    // dir.parent_path() would no longer be the process's folder that TearDown removes: "A/B.C/0"
    // becomes "A_B.C_0".
    std::replace(name.begin(), name.end(), '/', '_');
    dir = fs::path(::testing::TempDir()) / ("plughost-" + std::to_string(getpid())) / name;
    // The pid keeps parallel test processes apart, but pids come round again, so leftovers of an
    // earlier run may be here.
    fs::remove_all(dir);
    fs::create_directories(dir);
}

void ScratchTest::TearDown() {
    // A failed test keeps its folder and its captures. The ".io" name below has to match the one
    // io_folder builds in run_tool.cpp.
    if (!HasFailure()) {
        fs::remove_all(dir);
        fs::remove_all(dir.parent_path() / (dir.filename().string() + ".io"));
        // The process's own folder goes too once no test of it left anything
        // (each test usually runs in a process of its own); removing a folder
        // that still holds something fails, and that is left as it is.
        std::error_code still_used;
        fs::remove(dir.parent_path(), still_used);
    }
}

fs::path ScratchTest::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

fs::path ScratchTest::write(const std::string& name, const std::string& text) const {
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> ScratchTest::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so sorting is what lets a test compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

uint8_t pattern(uint32_t glyph, uint32_t row) {
    // Distinct for every glyph below 512: row 0 and 1 spell the index, the
    // rest mix it with the row so no two glyphs share a row pattern.
    if (row == 0) {
        // Row 0 carries the low seven bits of the index and row 1 the next two. Glyph 300 (0x12C)
        // gets 0xAC in row 0 and 0x85 in row 1. The fixed top bit means neither row is ever blank.
        return static_cast<uint8_t>(0x80 | (glyph & 0x7F));
    }
    if (row == 1) {
        return static_cast<uint8_t>(0x01 | ((glyph >> 7) << 1) | 0x80);
    }
    return static_cast<uint8_t>((glyph * 0x2Du + row * 0x63u) ^ (0xA5u >> (row & 3)));
}

TestFont make_font(uint32_t count) {
    TestFont font;
    font.count = count;
    font.glyphs.resize(size_t{count} * 8);
    // Starts at 1, so glyph 0 keeps the zeros from resize and stays blank.
    for (uint32_t g = 1; g < count; ++g) {
        for (uint32_t r = 0; r < 8; ++r) {
            font.glyphs[g * 8 + r] = pattern(g, r);
        }
    }
    return font;
}

void blank(TestFont& font, uint32_t glyph) { std::fill_n(font.glyphs.begin() + glyph * 8, 8, 0); }

// Writes one to three bytes, so cp must not exceed U+FFFF. U+20AC becomes E2 82 AC.
void utf8(std::vector<uint8_t>& out, char32_t cp) {
    const auto c = static_cast<uint32_t>(cp);
    if (c < 0x80) {
        out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

TestFont unicode_test_font() {
    TestFont font = make_font(300);
    for (char32_t cp = 0x20; cp < 0x7F; ++cp) {
        // The shift by one exposes a reader that ignores the table: 'A' (0x41) is glyph 0x42,
        // while glyph 0x41 belongs to '@'.
        font.unicode[cp] = static_cast<uint32_t>(cp) + 1;
    }
    font.unicode[U'\u00E9'] = 200;
    font.unicode[U'\u20AC'] = 280;
    font.unicode[U'\uFFFD'] = 299;
    blank(font, 0x20 + 1);
    return font;
}

TestFont plain_test_font() {
    TestFont font = make_font(256);
    blank(font, 0x20);
    return font;
}

std::vector<uint8_t> psf1(const TestFont& font) {
    // PSF1 holds 256 or 512 glyphs; a smaller font is padded with blanks.
    const uint32_t count = font.count <= 256 ? 256 : 512;
    std::vector<uint8_t> out{0x36, 0x04, 0, 8};
    if (count == 512) {
        out[2] |= 0x01;
    }
    if (!font.unicode.empty()) {
        out[2] |= 0x02;
    }
    // resize zero-fills, which makes the padding glyphs blank: 300 glyphs give 4 + 512 * 8 = 4100
    // bytes. The font must have at most 512 glyphs for the copy to fit.
    out.resize(4 + size_t{count} * 8);
    std::copy(font.glyphs.begin(), font.glyphs.end(), out.begin() + 4);
    if (!font.unicode.empty()) {
        // Every glyph needs its terminator, padding and unmapped ones included, because a reader
        // finds a glyph's entry by counting terminators. Code points are 16-bit little-endian, so
        // they must fit in two bytes.
        for (uint32_t g = 0; g < count; ++g) {
            for (const auto& [cp, glyph] : font.unicode) {
                if (glyph == g) {
                    out.push_back(static_cast<uint8_t>(cp));
                    out.push_back(static_cast<uint8_t>(cp >> 8));
                }
            }
            out.push_back(0xFF);
            out.push_back(0xFF);
        }
    }
    return out;
}

std::vector<uint8_t> psf2(const TestFont& font) {
    std::vector<uint8_t> out;
    const auto le32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
    };
    out = {0x72, 0xB5, 0x4A, 0x86};
    le32(0);                             // version
    le32(32);                            // header size
    le32(font.unicode.empty() ? 0 : 1);  // flags: has a Unicode table
    le32(font.count);
    le32(8);  // bytes per glyph
    le32(8);  // height
    le32(8);  // width
    // The four bytes above and seven 32-bit fields make the 32-byte header that the second field
    // announces.
    out.resize(32 + font.glyphs.size());
    std::copy(font.glyphs.begin(), font.glyphs.end(), out.begin() + 32);
    if (!font.unicode.empty()) {
        for (uint32_t g = 0; g < font.count; ++g) {
            for (const auto& [cp, glyph] : font.unicode) {
                if (glyph == g) {
                    utf8(out, cp);
                }
            }
            // 0xFF never occurs in UTF-8, so it can end an entry without being taken for text.
            out.push_back(0xFF);
        }
    }
    return out;
}

std::vector<uint8_t> gzip(const std::vector<uint8_t>& bytes) { return testkit::gzip_bytes(bytes); }

// For U+20AC, plain_test_font has neither that nor U+FFFD below 256 and falls to '?', glyph 63;
// unicode_test_font maps it to 280. A font lacking all three gives glyph 0.
uint32_t expected_glyph(const TestFont& font, char32_t cp) {
    const auto lookup = [&](char32_t c) -> std::optional<uint32_t> {
        if (font.unicode.empty()) {
            return c < font.count ? std::optional<uint32_t>(static_cast<uint32_t>(c)) : std::nullopt;
        }
        const auto it = font.unicode.find(c);
        return it == font.unicode.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    };
    if (const auto g = lookup(cp)) {
        return *g;
    }
    if (const auto g = lookup(U'\uFFFD')) {
        return *g;
    }
    return lookup(U'?').value_or(0);
}

uint32_t Picture::at(uint32_t x, uint32_t y) const {
    // Nothing checks the bounds here, so x and y must lie inside the picture. Widening y first
    // keeps the product out of 32-bit arithmetic.
    const size_t i = (size_t{y} * width + x) * 3;
    return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

Picture read_png(const fs::path& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << " as PNG: " << image.message;
        return picture;
    }
    // Set between the two libpng calls: it makes the second convert whatever the file holds to
    // three bytes per pixel, and PNG_IMAGE_SIZE depends on it. Rows are packed without padding, as
    // at() expects.
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
        png_image_free(&image);
        // An empty picture makes a later compare_cell report the cell as outside instead of
        // comparing half-decoded pixels.
        picture = {};
    }
    return picture;
}

std::string compare_cell(const Picture& picture, uint32_t x, uint32_t y, const uint8_t* glyph,
                         std::optional<uint32_t> fg, uint32_t bg) {
    if (x + 8 > picture.width || y + 8 > picture.height) {
        return "cell at " + std::to_string(x) + "," + std::to_string(y) + " lies outside the picture";
    }
    std::optional<uint32_t> ink = fg;
    std::string diff;
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t i = 0; i < 8; ++i) {
            const bool set = (glyph[r] >> (7 - i)) & 1;
            const uint32_t got = picture.at(x + i, y + r);
            // Without fg, the first set pixel that differs from bg fixes the ink for the rest of
            // the cell. A set pixel still in bg is a mismatch before and after that, and a blank
            // glyph only needs the whole cell to be bg.
            if (set && !ink && got != bg) {
                ink = got;
            }
            const bool ok = set ? (ink && got == *ink) : got == bg;
            // Only the first mismatch is described, in reading order.
            if (!ok && diff.empty()) {
                char text[128];
                std::snprintf(text, sizeof text, "pixel %u,%u (glyph row %u, column %u, bit %s) is %06x", x + i, y + r,
                              r, i, set ? "set" : "clear", got);
                diff = text;
            }
        }
    }
    return diff;
}

}  // namespace plughost::test
