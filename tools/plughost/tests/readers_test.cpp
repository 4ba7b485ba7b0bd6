// The readers' rules, each on small inputs made for it: PSF1's mode bits,
// combining sequences and repeated code points in both PSF formats, a PSF2
// header longer than 32 bytes, strict UTF-8, and numbers that do not fit
// or have digits outside their base.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/common/readers/input_error.h"
#include "tools/common/readers/number.h"
#include "tools/common/readers/psf_font.h"
#include "tools/common/readers/utf8.h"

namespace plughost::test {
namespace {

// Glyph g is eight bytes of (g * 7 + row) & 0xFF: every glyph differs, so
// reading the glyphs from the wrong offset shows.
std::vector<uint8_t> glyph_data(uint32_t count) {
    std::vector<uint8_t> out;
    for (uint32_t g = 0; g < count; ++g) {
        for (uint32_t row = 0; row < 8; ++row) {
            out.push_back(static_cast<uint8_t>(g * 7 + row));
        }
    }
    return out;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
}

// A PSF1 font with the given mode byte; table[g] lists glyph g's 16-bit
// entries (0xFFFE included where wanted), each list then ended by 0xFFFF.
std::vector<uint8_t> psf1_font(uint8_t mode, const std::vector<std::vector<uint32_t>>& table) {
    const uint32_t count = (mode & 1) ? 512 : 256;
    std::vector<uint8_t> out{0x36, 0x04, mode, 8};
    const std::vector<uint8_t> glyphs = glyph_data(count);
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    if (table.empty()) {
        return out;
    }
    for (uint32_t g = 0; g < count; ++g) {
        if (g < table.size()) {
            for (uint32_t v : table[g]) {
                put16(out, v);
            }
        }
        put16(out, 0xFFFF);
    }
    return out;
}

// A PSF2 font of count glyphs with a header of header_size bytes (the
// bytes past 32 are 0xEE); table[g] is glyph g's raw table bytes before its
// closing 0xFF.  No table at all when table is empty.
std::vector<uint8_t> psf2_font(uint32_t count, uint32_t header_size, const std::vector<std::string>& table) {
    std::vector<uint8_t> out{0x72, 0xB5, 0x4A, 0x86};
    put32(out, 0);
    put32(out, header_size);
    put32(out, table.empty() ? 0 : 1);
    put32(out, count);
    put32(out, 8);
    put32(out, 8);
    put32(out, 8);
    out.resize(header_size, 0xEE);
    const std::vector<uint8_t> glyphs = glyph_data(count);
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    for (uint32_t g = 0; g < count && !table.empty(); ++g) {
        if (g < table.size()) {
            out.insert(out.end(), table[g].begin(), table[g].end());
        }
        out.push_back(0xFF);
    }
    return out;
}

struct Lookup {
    char32_t code_point;
    std::optional<uint32_t> glyph;
};

struct FontCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t glyph_count;
    std::vector<Lookup> lookups;
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::vector<uint32_t>> table_at(uint32_t glyph, std::vector<uint32_t> entries) {
    std::vector<std::vector<uint32_t>> table(glyph + 1);
    table[glyph] = std::move(entries);
    return table;
}

const FontCase kFontCases[] = {
    // PSF1's mode bits one at a time.
    {"psf1_mode_0_has_256_glyphs_and_no_table", psf1_font(0, {}), 256, {{'A', 65}, {255, 255}, {256, std::nullopt}}},
    {"psf1_mode_1_has_512_glyphs", psf1_font(1, {}), 512, {{300, 300}, {511, 511}, {512, std::nullopt}}},
    {"psf1_mode_2_has_a_table", psf1_font(2, table_at(5, {'A'})), 256, {{'A', 5}, {5, std::nullopt}}},
    {"psf1_mode_4_sequences_bit_alone_has_a_table",
     psf1_font(4, table_at(5, {'A'})),
     256,
     {{'A', 5}, {5, std::nullopt}}},
    {"psf1_mode_3_has_512_glyphs_and_a_table",
     psf1_font(3, table_at(300, {0x20AC})),
     512,
     {{0x20AC, 300}, {300, std::nullopt}}},
    // What follows 0xFFFE is a sequence of code points for one glyph, not
    // code points of their own.
    {"psf1_sequence_maps_nothing",
     psf1_font(2, table_at(5, {'A', 0xFFFE, 'B', 0x0301})),
     256,
     {{'A', 5}, {'B', std::nullopt}, {0x0301, std::nullopt}}},
    {"psf1_first_glyph_listed_wins",
     psf1_font(2, {{}, {}, {}, {'Z'}, {}, {}, {}, {'Z', 'Y'}}),
     256,
     {{'Z', 3}, {'Y', 7}}},
    // PSF2.
    {"psf2_header_longer_than_32_bytes", psf2_font(4, 40, {}), 4, {{3, 3}, {4, std::nullopt}}},
    {"psf2_several_code_points_for_one_glyph", psf2_font(4, 32, {"", "A\xc3\xa9"}), 4, {{'A', 1}, {0xE9, 1}}},
    {"psf2_sequence_maps_nothing",
     psf2_font(4, 32,
               {"", "",
                "A\xfe"
                "B\xcc\x81\xfe"
                "C"}),
     4,
     {{'A', 2}, {'B', std::nullopt}, {0x0301, std::nullopt}, {'C', std::nullopt}}},
    {"psf2_first_glyph_listed_wins", psf2_font(8, 32, {"", "", "", "Z", "", "", "", "ZY"}), 8, {{'Z', 3}, {'Y', 7}}},
};

class FontReader : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontReader, KeepsItsRule) {
    const FontCase& c = GetParam();
    const readers::Font font = readers::parse_psf(c.bytes);
    EXPECT_EQ(font.glyph_count, c.glyph_count);
    // The glyphs come from right after the header, whatever its size.
    EXPECT_EQ(font.glyphs, glyph_data(c.glyph_count));
    for (const Lookup& l : c.lookups) {
        EXPECT_EQ(font.glyph_for(l.code_point), l.glyph) << "U+" << std::hex << static_cast<uint32_t>(l.code_point);
    }
}

std::string font_case_name(const ::testing::TestParamInfo<FontCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Rules, FontReader, ::testing::ValuesIn(kFontCases), font_case_name);

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<std::u32string> decoded;  // nullopt: must be refused
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

const Utf8Case kUtf8Cases[] = {
    {"overlong_two_bytes", "\xc0\x80", std::nullopt},
    {"overlong_two_bytes_c1", "\xc1\xbf", std::nullopt},
    {"overlong_three_bytes", "\xe0\x9f\xbf", std::nullopt},
    {"overlong_four_bytes", "\xf0\x8f\xbf\xbf", std::nullopt},
    {"surrogate_first", "\xed\xa0\x80", std::nullopt},
    {"surrogate_last", "\xed\xbf\xbf", std::nullopt},
    {"past_10ffff", "\xf4\x90\x80\x80", std::nullopt},
    {"five_byte_form", "\xf8\x88\x80\x80\x80", std::nullopt},
    {"lone_continuation", "a\x80", std::nullopt},
    {"bad_continuation", "\xc3\x28", std::nullopt},
    {"bad_third_byte", "\xe2\x82\x28", std::nullopt},
    {"cut_off", "\xe2\x82", std::nullopt},
    {"fe_byte", "\xfe", std::nullopt},
    // The edges of what is allowed.
    {"last_one_byte", "\x7f", U"\x7f"},
    {"first_two_bytes", "\xc2\x80", U"\u0080"},
    {"first_three_bytes", "\xe0\xa0\x80", U"\u0800"},
    {"below_surrogates", "\xed\x9f\xbf", U"\uD7FF"},
    {"above_surrogates", "\xee\x80\x80", U"\uE000"},
    {"first_four_bytes", "\xf0\x90\x80\x80", U"\U00010000"},
    {"last_code_point", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
};

class Utf8Reader : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Reader, RefusesWhatIsNotStrictUtf8) {
    const Utf8Case& c = GetParam();
    if (!c.decoded) {
        EXPECT_THROW(readers::decode_utf8(c.bytes), readers::InputError);
        return;
    }
    EXPECT_EQ(readers::decode_utf8(c.bytes), *c.decoded);
}

std::string utf8_case_name(const ::testing::TestParamInfo<Utf8Case>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Rules, Utf8Reader, ::testing::ValuesIn(kUtf8Cases), utf8_case_name);

struct NumberCase {
    const char* name;
    const char* text;
    uint32_t max;
    std::variant<uint32_t, const char*> expected;  // the value, or what the error says
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

const NumberCase kNumberCases[] = {
    {"largest", "4294967295", UINT32_MAX, 4294967295u},
    {"largest_hex", "0xFFFFFFFF", UINT32_MAX, 4294967295u},
    {"one_past_32_bits", "4294967296", UINT32_MAX, "is out of range"},
    {"past_64_bits", "18446744073709551617", UINT32_MAX, "is out of range"},
    {"hex_past_64_bits", "0x10000000000000001", UINT32_MAX, "is out of range"},
    {"past_the_maximum", "1001", 1000, "is out of range (0 to 1000)"},
    {"hex_digit_in_decimal", "1a", UINT32_MAX, "is not a number"},
    {"digit_outside_base_after_overflow", "99999999999999999999a", UINT32_MAX, "is not a number"},
    {"letter_past_f_in_hex", "0x1g", UINT32_MAX, "is not a number"},
    {"sign", "+1", UINT32_MAX, "is not a number"},
    {"space", " 1", UINT32_MAX, "is not a number"},
};

class NumberReader : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberReader, ReadsOnlyWhatFits) {
    const NumberCase& c = GetParam();
    if (const auto* value = std::get_if<uint32_t>(&c.expected)) {
        EXPECT_EQ(readers::parse_u32(c.text, c.max), *value);
        return;
    }
    try {
        readers::parse_u32(c.text, c.max);
        ADD_FAILURE() << c.text << " was accepted";
    } catch (const readers::InputError& e) {
        EXPECT_NE(std::string(e.what()).find(std::get<const char*>(c.expected)), std::string::npos) << e.what();
    }
}

std::string number_case_name(const ::testing::TestParamInfo<NumberCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Rules, NumberReader, ::testing::ValuesIn(kNumberCases), number_case_name);

}  // namespace
}  // namespace plughost::test
