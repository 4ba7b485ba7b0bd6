// What one glyphblit fuzz input means: the call's eight arguments, the
// glyph's eight bytes, and where the host places its buffers.  Sizes,
// positions and codes are small numbers unless the input asks for any
// 32-bit value, so both the ordinary cases and the extremes come up often.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_stream.h"

namespace fuzz {

struct GlyphScenario {
    int32_t width = 0, height = 0, x = 0, y = 0, code = 0, color = 0;
    std::array<uint8_t, 8> glyph{};
    bool null_pixels = false;
    bool null_font = false;
    bool at_start = false;  // the buffer starts at the guard below it, rather than ending at the one above
    uint8_t salt = 0;       // varies what the untouched bytes hold

    // Option bits of the first byte.
    static constexpr uint8_t kNullPixels = 1, kNullFont = 2, kAtStart = 4, kWideSize = 8, kWidePosition = 16,
                             kWideCode = 32;

    static GlyphScenario decode(const uint8_t* data, size_t size) {
        ByteReader in(data, size);
        GlyphScenario g;
        const uint8_t options = in.u8();
        g.null_pixels = options & kNullPixels;
        g.null_font = options & kNullFont;
        g.at_start = options & kAtStart;
        auto number = [&](bool wide) { return wide ? in.i32() : int32_t{static_cast<int8_t>(in.u8())}; };
        g.width = number(options & kWideSize);
        g.height = number(options & kWideSize);
        g.x = number(options & kWidePosition);
        g.y = number(options & kWidePosition);
        g.code = (options & kWideCode) ? in.i32() : int32_t{static_cast<int16_t>(in.u16())};
        g.color = in.i32();
        for (uint8_t& b : g.glyph) {
            b = in.u8();
        }
        g.salt = in.u8();
        return g;
    }

    static bool small(int32_t v) { return v >= -128 && v <= 127; }

    std::vector<uint8_t> encode() const {
        ByteWriter out;
        const bool wide_size = !small(width) || !small(height);
        const bool wide_position = !small(x) || !small(y);
        const bool wide_code = code < INT16_MIN || code > INT16_MAX;
        out.u8((null_pixels ? kNullPixels : 0) | (null_font ? kNullFont : 0) | (at_start ? kAtStart : 0) |
               (wide_size ? kWideSize : 0) | (wide_position ? kWidePosition : 0) | (wide_code ? kWideCode : 0));
        auto number = [&](bool wide, int32_t v) {
            if (wide) {
                out.i32(v);
            } else {
                out.u8(static_cast<uint8_t>(v));
            }
        };
        number(wide_size, width);
        number(wide_size, height);
        number(wide_position, x);
        number(wide_position, y);
        if (wide_code) {
            out.i32(code);
        } else {
            out.u16(static_cast<uint16_t>(code));
        }
        out.i32(color);
        for (uint8_t b : glyph) {
            out.u8(b);
        }
        out.u8(salt);
        return out.bytes;
    }
};

}  // namespace fuzz
