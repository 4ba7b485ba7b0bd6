// Fuzzing plughost's command-line number and colour readers against a
// reference written here: decimal digits, or 0x / 0X and hex digits (hex
// digits with or without 0x in the hex notation), with nothing before or
// after, within [min, max]; a rejection's message quotes the text with no
// control byte left in it.  A colour is six hex digits
// with an optional '#', or one of the sixteen terminal colour names.  Both
// must accept and reject the same texts, and a rejection must be an
// InputError.  Also UTF-8 text: what the decoder
// accepts must encode back to the very same bytes, and every valid code
// point must survive encoding and decoding.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "tools/common/readers/input_error.h"
#include "tools/common/readers/number.h"
#include "tools/common/readers/utf8.h"

namespace readers = plughost::readers;

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "\n== number reader: %s\n", what.c_str());
    std::abort();
}

std::optional<uint32_t> reference_u32(std::string_view text, uint32_t max, uint32_t min, bool hex = false) {
    unsigned base = hex ? 16 : 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + d;
        if (value > 0xFFFFFFFFull) {
            value = 0x100000000ull;  // stays above any max
        }
    }
    if (value < min || value > max) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> reference_rgb(std::string_view text) {
    // The names are data, shared with the reader; what is checked here is
    // how a text is matched against them and read as digits.
    for (const auto& [name, rgb] : readers::kColourNames) {
        if (text == name) {
            return rgb;
        }
    }
    if (!text.empty() && text[0] == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    return reference_u32("0x" + std::string(text), 0xFFFFFF, 0);
}

template <typename Parse>
std::optional<uint32_t> attempt(Parse parse) {
    try {
        return parse();
    } catch (const readers::InputError& e) {
        const std::string_view message = e.what();
        if (message.empty()) {
            finding("an InputError with no message");
        }
        for (const char c : message) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                finding("a control byte in the message: " + std::string(message));
            }
        }
        return std::nullopt;
    }
}

std::string say(const std::optional<uint32_t>& v) { return v ? std::to_string(*v) : "rejected"; }

void check_utf8(std::string_view text, fuzz::ByteReader code_points) {
    std::u32string decoded;
    bool ok = true;
    try {
        decoded = readers::decode_utf8(text);
    } catch (const readers::InputError&) {
        ok = false;
    }
    if (ok) {
        std::string again;
        for (char32_t cp : decoded) {
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                finding("decoded code point " + std::to_string(cp));
            }
            again += readers::encode_utf8(cp);
        }
        if (again != text) {
            finding("accepted UTF-8 that does not encode back to itself");
        }
    }
    // Any valid code point round-trips.
    std::u32string cps;
    std::string encoded;
    while (!code_points.empty()) {
        const char32_t cp = code_points.u32() % 0x110000;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        cps += cp;
        encoded += readers::encode_utf8(cp);
    }
    try {
        if (readers::decode_utf8(encoded) != cps) {
            finding("valid code points changed in a round trip");
        }
    } catch (const readers::InputError& e) {
        finding(std::string("valid UTF-8 rejected: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    // 9 bytes of header: max, whether min is used, min; the text after.
    const uint32_t max = in.u32();
    const bool with_min = in.u8() & 1;
    const uint32_t min = with_min ? in.u32() : (in.u32(), 0u);
    const std::string_view text(reinterpret_cast<const char*>(data) + (size > 9 ? 9 : size), size > 9 ? size - 9 : 0);

    for (const auto& range : {std::pair{min, max}, std::pair{0u, 0xFFFFFFFFu}}) {
        for (const bool hex : {false, true}) {
            const uint32_t lo = range.first, hi = range.second;
            const auto got = attempt([&] {
                return readers::parse_u32(text, hi, lo, hex ? readers::Notation::Hex : readers::Notation::DecimalOrHex);
            });
            const auto want = reference_u32(text, hi, lo, hex);
            if (got != want) {
                finding(std::string(hex ? "hex " : "") + "parse_u32 of '" + std::string(text) + "' in [" +
                        std::to_string(lo) + ", " + std::to_string(hi) + "]: " + say(got) + ", expected " + say(want));
            }
        }
    }
    const auto rgb = attempt([&] { return readers::parse_rgb(text); });
    if (rgb != reference_rgb(text)) {
        finding("parse_rgb of '" + std::string(text) + "': " + say(rgb) + ", expected " + say(reference_rgb(text)));
    }
    check_utf8(text, fuzz::ByteReader(data, size));
    return 0;
}
