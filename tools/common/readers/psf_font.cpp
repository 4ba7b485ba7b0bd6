/*
 * Parses PSF1 and PSF2 console fonts, plain or gzipped, into a Font of 8x8 glyphs. read_font_file
 * loads the bytes, parse_font inflates them if need be, and parse_psf picks the parser by the
 * magic. Both parsers check the header and that the glyphs fit before copying them, then read the
 * Unicode table if the header announces one. That table decides how glyph_for looks up a character
 * later.
 */
#include "psf_font.h"

#include <string_view>

#include "file_bytes.h"
#include "gzip.h"
#include "input_error.h"
#include "utf8.h"

namespace plughost::readers {

namespace {

// Console fonts are a few KiB; a Unicode table can take a few hundred more.
constexpr size_t kMaxFontBytes = 8u << 20;

// The caller must have checked that at + 4 is within b. The bytes are widened before the shift, so
// a high top byte does not land in the sign bit of an int.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// try_emplace leaves an existing entry alone, so when several glyphs claim a code point the
// lowest-numbered one keeps it.
void add_mapping(Font& font, char32_t cp, uint32_t glyph) { font.unicode.try_emplace(cp, glyph); }

// Worked out in 64 bits, where a 32-bit count times 8 cannot wrap. A PSF1 font of 256 glyphs needs
// 4 + 256 * 8 = 2052 bytes; a Unicode table after them is not counted here.
void check_glyphs_fit(uint64_t header, uint64_t count, uint64_t glyph_bytes, size_t size) {
    const uint64_t end = header + count * glyph_bytes;
    if (end > size) {
        throw InputError("is truncated: " + std::to_string(count) + " glyphs of " + std::to_string(glyph_bytes) +
                         " bytes after a " + std::to_string(header) + "-byte header need " + std::to_string(end) +
                         " bytes, the data has " + std::to_string(size));
    }
}

Font parse_psf1(std::span<const uint8_t> b) {
    if (b.size() < 4) {
        throw InputError("is truncated: a PSF1 header is 4 bytes, the data has " + std::to_string(b.size()));
    }
    const uint8_t mode = b[2];
    const uint8_t height = b[3];
    // Each row of a PSF1 glyph is one byte, so the height is also the glyph's size in bytes, which
    // the code below takes to be 8.
    if (height != 8) {
        throw InputError("has 8x" + std::to_string(height) + " glyphs; only 8x8 fonts can be painted");
    }
    Font font;
    font.format = "PSF1";
    font.glyph_count = (mode & 0x01) ? 512 : 256;
    check_glyphs_fit(4, font.glyph_count, 8, b.size());
    font.glyphs.assign(b.begin() + 4, b.begin() + 4 + static_cast<ptrdiff_t>(font.glyph_count) * 8);
    font.has_unicode_table = (mode & 0x06) != 0;
    if (!font.has_unicode_table) {
        return font;
    }
    // Per glyph: 16-bit code points, 0xFFFE starts a combining sequence
    // (which a single cell cannot show, so it is skipped), 0xFFFF ends.
    size_t at = 4 + size_t{font.glyph_count} * 8;
    for (uint32_t g = 0; g < font.glyph_count; ++g) {
        // Once set it holds until the glyph's 0xFFFF, so the units 0041 FFFE 0065 0301 FFFF map
        // U+0041 alone.
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > b.size()) {
                throw InputError("is truncated: the Unicode table ends at glyph " + std::to_string(g) + " of " +
                                 std::to_string(font.glyph_count));
            }
            const uint32_t v = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8;
            at += 2;
            if (v == 0xFFFF) {
                break;
            }
            if (v == 0xFFFE) {
                in_sequence = true;
            } else if (!in_sequence) {
                add_mapping(font, static_cast<char32_t>(v), g);
            }
        }
    }
    return font;
}

Font parse_psf2(std::span<const uint8_t> b) {
    // Must come before the le32 calls, the last of which reads bytes 28 to 31.
    if (b.size() < 32) {
        throw InputError("is truncated: a PSF2 header is 32 bytes, the data has " + std::to_string(b.size()));
    }
    const uint32_t version = le32(b, 4);
    const uint32_t header_size = le32(b, 8);
    const uint32_t flags = le32(b, 12);
    const uint32_t count = le32(b, 16);
    const uint32_t glyph_bytes = le32(b, 20);
    const uint32_t height = le32(b, 24);
    const uint32_t width = le32(b, 28);
    if (version != 0) {
        throw InputError("is PSF2 version " + std::to_string(version) + "; only version 0 is known");
    }
    if (width != 8 || height != 8) {
        throw InputError("has " + std::to_string(width) + "x" + std::to_string(height) +
                         " glyphs; only 8x8 fonts can be painted");
    }
    if (glyph_bytes != 8) {
        throw InputError("says an 8x8 glyph takes " + std::to_string(glyph_bytes) + " bytes; it takes 8");
    }
    if (header_size < 32) {
        throw InputError("has a header size of " + std::to_string(header_size) + "; a PSF2 header is 32 bytes");
    }
    if (count == 0) {
        throw InputError("has no glyphs");
    }
    // The glyphs start where the header says it ends, which may be past 32. Without this check a
    // large header_size or count would carry the iterators below beyond the data.
    check_glyphs_fit(header_size, count, glyph_bytes, b.size());
    Font font;
    font.format = "PSF2";
    font.glyph_count = count;
    const size_t first = header_size;
    font.glyphs.assign(b.begin() + static_cast<ptrdiff_t>(first),
                       b.begin() + static_cast<ptrdiff_t>(first + size_t{count} * 8));
    font.has_unicode_table = (flags & 0x01) != 0;
    if (!font.has_unicode_table) {
        return font;
    }
    // Per glyph: UTF-8 strings, 0xFE starts a sequence, 0xFF ends.
    size_t at = first + size_t{count} * 8;
    for (uint32_t g = 0; g < count; ++g) {
        bool in_sequence = false;
        // Start of the bytes not yet decoded; it moves past each marker, so the text between two
        // markers is decoded in one go.
        size_t run = at;
        for (;;) {
            if (at >= b.size()) {
                throw InputError("is truncated: the Unicode table ends at glyph " + std::to_string(g) + " of " +
                                 std::to_string(count));
            }
            const uint8_t v = b[at];
            // Neither byte occurs in UTF-8, so looking for them bytewise cannot split a character.
            if (v == 0xFF || v == 0xFE) {
                // The bytes 41 C3 84 FE 65 CC 81 FF map U+0041 and U+00C4; what follows FE is
                // passed over undecoded, and an empty run is skipped.
                if (!in_sequence && at > run) {
                    const std::string_view text(reinterpret_cast<const char*>(b.data() + run), at - run);
                    std::u32string cps;
                    try {
                        cps = decode_utf8(text);
                    } catch (const InputError&) {
                        // The offset is where the run starts, not the bad byte itself, and it
                        // counts from the start of the inflated data when the font was gzipped.
                        throw InputError("has bad UTF-8 in its Unicode table at byte " + std::to_string(run));
                    }
                    for (char32_t cp : cps) {
                        add_mapping(font, cp, g);
                    }
                }
                ++at;
                run = at;
                if (v == 0xFF) {
                    break;
                }
                in_sequence = true;
            } else {
                ++at;
            }
        }
    }
    return font;
}

}  // namespace

std::optional<uint32_t> Font::glyph_for(char32_t cp) const {
    // A table is the whole truth: a code point missing from it has no glyph, even one below
    // glyph_count. Without a table the code point is the glyph number, so 'A' is glyph 65.
    if (has_unicode_table) {
        const auto it = unicode.find(cp);
        if (it == unicode.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    if (cp < glyph_count) {
        return static_cast<uint32_t>(cp);
    }
    return std::nullopt;
}

uint32_t Font::replacement_glyph() const {
    if (const auto g = glyph_for(U'\uFFFD')) {
        return *g;
    }
    if (const auto g = glyph_for(U'?')) {
        return *g;
    }
    // Glyph 0 exists in any parsed font, as PSF1 has at least 256 glyphs and a PSF2 count of 0 is
    // refused.
    return 0;
}

Font parse_psf(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        return parse_psf1(bytes);
    }
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A && bytes[3] == 0x86) {
        return parse_psf2(bytes);
    }
    throw InputError("is not a PSF font (bad magic; expected PSF1 36 04 or PSF2 72 b5 4a 86, plain or gzip)");
}

Font parse_font(std::span<const uint8_t> bytes) {
    // Only one layer is undone; gzip within gzip fails the magic check in parse_psf. The cap
    // applies again to the inflated size, because a small file can expand to far more than was
    // read.
    if (is_gzip(bytes)) {
        const std::vector<uint8_t> plain = gunzip(bytes, kMaxFontBytes);
        return parse_psf(plain);
    }
    return parse_psf(bytes);
}

Font read_font_file(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path, kMaxFontBytes);
    return parse_font(bytes);
}

}  // namespace plughost::readers
