/*
 * Turns UTF-8 text into code points and back through the byte-at-a-time Utf8Stream. Strict
 * decoding and repair make the same pass, but a bad sequence throws in one and becomes U+FFFD in
 * the other. Both close the stream at the end, or a sequence cut off there would go unnoticed.
 */
#include "utf8.h"

#include "input_error.h"

namespace plughost::readers {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    Utf8Stream stream;
    size_t begun = 0;  // where the sequence under way began
    const auto refuse = [&begun] {
        throw InputError("is not valid UTF-8 (bad byte sequence at byte " + std::to_string(begun) + ")");
    };
    const auto keep = [&out](char32_t cp) { out.push_back(cp); };
    for (size_t at = 0; at < text.size(); ++at) {
        // Taken before push, which resets the count: in 41 E2 82 41 the last byte finds two
        // waiting, so the error names byte 1.
        begun = at - stream.waiting();
        stream.push(static_cast<uint8_t>(text[at]), keep, refuse);
    }
    begun = text.size() - stream.waiting();
    stream.end(refuse);
    return out;
}

std::string encode_utf8(char32_t cp) {
    std::string s;
    const auto add = [&](uint32_t v) { s.push_back(static_cast<char>(v)); };
    const uint32_t c = cp;
    if (c < 0x80) {
        add(c);
    } else if (c < 0x800) {
        add(0xC0 | (c >> 6)), add(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and gives E2 82 AC.
        add(0xE0 | (c >> 12)), add(0x80 | ((c >> 6) & 0x3F)), add(0x80 | (c & 0x3F));
    } else {
        add(0xF0 | (c >> 18)), add(0x80 | ((c >> 12) & 0x3F)), add(0x80 | ((c >> 6) & 0x3F)), add(0x80 | (c & 0x3F));
    }
    return s;
}

std::string repaired_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Utf8Stream stream;
    const auto keep = [&out](char32_t cp) { out += encode_utf8(cp); };
    for (const char c : text) {
        stream.push(static_cast<uint8_t>(c), keep);
    }
    stream.finish(keep);
    return out;
}

}  // namespace plughost::readers
