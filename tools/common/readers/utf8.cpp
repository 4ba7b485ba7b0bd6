#include "utf8.h"

#include <bit>

#include "input_error.h"

namespace plughost::readers {

namespace {

// Decodes one sequence at text[i]; returns the code point and advances i,
// or returns -1 without telling why (the caller names the offset).
long decode_one(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high one bits count the bytes of the sequence: none
    // for ASCII, one for a continuation byte (never a lead), two to four
    // for a lead.
    const auto length = static_cast<size_t>(std::countl_one(lead));
    if (length == 0) {
        ++i;
        return static_cast<long>(lead);
    }
    if (length < 2 || length > 4) {
        return -1;
    }
    // The smallest code point that needs length bytes: anything below is
    // an overlong form.
    constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    const uint32_t min = kMin[length];
    uint32_t cp = lead & (0x7Fu >> length);
    if (text.size() - i < length) {
        return -1;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    i += length;
    return static_cast<long>(cp);
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = i;
        const long cp = decode_one(text, i);
        if (cp < 0) {
            throw InputError("is not valid UTF-8 (bad byte sequence at byte " + std::to_string(at) + ")");
        }
        out.push_back(static_cast<char32_t>(cp));
    }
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
        add(0xE0 | (c >> 12)), add(0x80 | ((c >> 6) & 0x3F)), add(0x80 | (c & 0x3F));
    } else {
        add(0xF0 | (c >> 18)), add(0x80 | ((c >> 12) & 0x3F)), add(0x80 | ((c >> 6) & 0x3F)), add(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace plughost::readers

namespace plughost::readers {

std::string repaired_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        if (decode_one(text, i) < 0) {
            out += "\xEF\xBF\xBD";
            i = at + 1;
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

}  // namespace plughost::readers
