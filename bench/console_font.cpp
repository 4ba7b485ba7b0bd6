#include "console_font.h"

#include <zlib.h>

namespace bench {

namespace {

// PSF1: a 4-byte header (magic 36 04, mode, bytes per glyph), the glyphs,
// then with a table mode bit one list of UCS-2 values per glyph, ended by
// FFFF; FFFE starts a combining sequence, which is skipped.
constexpr uint8_t kMagic0 = 0x36, kMagic1 = 0x04;
constexpr uint8_t kMode512 = 0x01, kModeHasTable = 0x02, kModeSeq = 0x04;

bool read_gzip(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) {
        *error = "cannot open " + path + " (install console-setup-linux, or pass a font with --font=PATH)";
        return false;
    }
    uint8_t chunk[4096];
    int n = 0;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    int code = Z_OK;
    const char* message = gzerror(in, &code);
    const bool ok = n == 0 && (code == Z_OK || code == Z_STREAM_END);
    if (!ok) {
        *error = path + ": " + (message ? message : "read error");
    }
    gzclose(in);
    return ok;
}

}  // namespace

int32_t ConsoleFont::glyph_for(char32_t c) const {
    const auto it = by_char.find(c);
    if (it != by_char.end()) {
        return it->second;
    }
    return c < static_cast<char32_t>(glyph_count) ? static_cast<int32_t>(c) : 0;
}

bool load_console_font(const std::string& path, ConsoleFont* font, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_gzip(path, &bytes, error)) {
        return false;
    }
    if (bytes.size() < 4 || bytes[0] != kMagic0 || bytes[1] != kMagic1) {
        *error = path + ": not a PSF version 1 console font";
        return false;
    }
    const uint8_t mode = bytes[2];
    const uint8_t height = bytes[3];
    if (height != 8) {
        *error = path + ": glyphs are " + std::to_string(height) + " rows high, the glyph table needs 8";
        return false;
    }
    font->glyph_count = (mode & kMode512) ? 512 : 256;
    const size_t glyph_bytes = size_t(font->glyph_count) * 8u;
    if (bytes.size() < 4 + glyph_bytes) {
        *error = path + ": truncated glyph data";
        return false;
    }
    font->glyphs.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<ptrdiff_t>(glyph_bytes));
    font->by_char.clear();
    if (mode & (kModeHasTable | kModeSeq)) {
        size_t at = 4 + glyph_bytes;
        for (int32_t glyph = 0; glyph < font->glyph_count && at + 1 < bytes.size(); ++glyph) {
            bool in_sequence = false;
            for (; at + 1 < bytes.size(); at += 2) {
                const uint32_t value = bytes[at] | (uint32_t{bytes[at + 1]} << 8);
                if (value == 0xFFFF) {
                    at += 2;
                    break;
                }
                if (value == 0xFFFE) {
                    in_sequence = true;
                } else if (!in_sequence) {
                    font->by_char.emplace(static_cast<char32_t>(value), glyph);
                }
            }
        }
    }
    return true;
}

}  // namespace bench
