// Fuzzing plughost's font reader with any bytes: a bad font must be an
// InputError and nothing worse, a good one must keep the Font's promises
// (count * 8 glyph bytes, every Unicode entry naming a glyph that exists),
// and the same bytes gzip-compressed must read exactly the same, error
// message included.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "testkit/gzip_bytes.h"
#include "tools/common/readers/gzip.h"
#include "tools/common/readers/input_error.h"
#include "tools/common/readers/psf_font.h"

namespace readers = plughost::readers;

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "\n== font reader: %s\n", what.c_str());
    std::abort();
}

// Fastest level: the fuzzer compresses every input.
std::vector<uint8_t> gzip(std::span<const uint8_t> plain) { return testkit::gzip_bytes(plain, 1); }

struct ReadAttempt {
    bool ok = false;
    std::string error;
    readers::Font font;
};

template <typename Parse>
ReadAttempt attempt(Parse parse) {
    ReadAttempt o;
    try {
        o.font = parse();
        o.ok = true;
    } catch (const readers::InputError& e) {
        o.error = e.what();
        if (o.error.empty()) {
            finding("an InputError with no message");
        }
    }
    return o;
}

void check_font(const readers::Font& f) {
    if (f.format != "PSF1" && f.format != "PSF2") {
        finding("format '" + f.format + "'");
    }
    if (f.glyph_count == 0 || f.glyphs.size() != size_t{f.glyph_count} * 8) {
        finding(std::to_string(f.glyph_count) + " glyphs in " + std::to_string(f.glyphs.size()) + " bytes");
    }
    if (!f.has_unicode_table && !f.unicode.empty()) {
        finding("Unicode entries without a Unicode table");
    }
    for (const auto& [cp, glyph] : f.unicode) {
        if (glyph >= f.glyph_count) {
            finding("U+" + std::to_string(cp) + " names glyph " + std::to_string(glyph) + " of " +
                    std::to_string(f.glyph_count));
        }
    }
    for (char32_t cp : {U'\0', U'A', U'?', U'\uFFFD', char32_t{0x10FFFF}, char32_t{511}, char32_t{512}}) {
        if (f.glyph_or_replacement(cp) >= f.glyph_count) {
            finding("code point " + std::to_string(cp) + " falls on a glyph beyond the font");
        }
    }
}

bool same(const ReadAttempt& a, const ReadAttempt& b) {
    if (a.ok != b.ok) {
        return false;
    }
    if (!a.ok) {
        return a.error == b.error;
    }
    return a.font.format == b.font.format && a.font.glyph_count == b.font.glyph_count &&
           a.font.glyphs == b.font.glyphs && a.font.has_unicode_table == b.font.has_unicode_table &&
           a.font.unicode == b.font.unicode;
}

std::string say(const ReadAttempt& o) { return o.ok ? o.font.format + " font" : "error '" + o.error + "'"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const ReadAttempt plain = attempt([&] { return readers::parse_font(bytes); });
    if (plain.ok) {
        check_font(plain.font);
    }
    // Compressed, the same bytes must give the same answer as read raw.
    const ReadAttempt raw = readers::is_gzip(bytes) ? attempt([&] { return readers::parse_psf(bytes); }) : plain;
    const std::vector<uint8_t> packed = gzip(bytes);
    const ReadAttempt unpacked = attempt([&] { return readers::parse_font(packed); });
    if (!same(raw, unpacked)) {
        finding("plain gives " + say(raw) + ", gzip gives " + say(unpacked));
    }
    return 0;
}
