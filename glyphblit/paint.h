// Painting a cell that lies wholly inside the buffer, and the colour bytes
// every painted pixel gets.
//
// Only the glyph's set pixels reach the buffer, and nothing is read from
// it.  Every pixel of a non-empty row gets its stores: the address of a
// pixel whose bit is 0 is swapped, by a conditional move, for a scratch
// area of the painter's own, so there is no branch on the glyph's pixels.
// The only branches on the glyph skip an empty row and paint a fully set
// row in four wide stores.  docs/performance.md compares this design with
// the others tried.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace ez80::glyphblit {

// The three bytes of a painted pixel, in memory order: bits 16-23 of the
// colour, bits 8-15, bits 0-7 (blue, green, red for 0x00BBGGRR).  Bits
// 24-31 play no part.
struct Color {
    uint8_t b0, b1, b2;
};

constexpr Color color_bytes(uint32_t color) {
    return {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)};
}

// The colour's three bytes, in memory order b0 b1 b2, repeated from the
// first byte (b0 b1 b2 b0 b1 b2 b0 b1) and from the third (b2 b0 b1 ...).
struct Pen {
    uint64_t from0, from2;
};

// On a little-endian machine: b0 b1 b2 in the low 24 bits of a word, in
// memory order, formed by one byte swap.
constexpr uint32_t little_endian_triple(uint32_t color) { return __builtin_bswap32(color) >> 8; }

constexpr bool triple_holds_color_bytes(uint32_t color) {
    const Color c = color_bytes(color);
    return little_endian_triple(color) == (uint32_t{c.b0} | uint32_t{c.b1} << 8 | uint32_t{c.b2} << 16);
}
static_assert(triple_holds_color_bytes(0x00A1B2C3u) && triple_holds_color_bytes(0xFF010203u) &&
              triple_holds_color_bytes(0xFFFFFFFFu) && triple_holds_color_bytes(0));

inline Pen make_pen(uint32_t color) {
    Pen pen;
    if constexpr (std::endian::native == std::endian::little) {
        // The triple copied to bytes 3-5 and 6-7; from2 is from0 two bytes
        // down, its top bytes filled from its bottom (the or-ed bytes that
        // overlap are equal).
        const uint64_t from0 = uint64_t{little_endian_triple(color)} * 0x0001000001000001u;
        pen.from0 = from0;
        pen.from2 = (from0 >> 16) | (from0 << 32);
    } else {
        const Color c = color_bytes(color);
        const uint8_t bytes[10] = {c.b0, c.b1, c.b2, c.b0, c.b1, c.b2, c.b0, c.b1, c.b2, c.b0};
        std::memcpy(&pen.from0, bytes, 8);
        std::memcpy(&pen.from2, bytes + 2, 8);
    }
    return pen;
}

// One store of a fully set row: `length` bytes at `offset` from the row's
// start, taken from the pen's pattern that begins with colour byte `first`
// (0: from0, 2: from2).
struct Store {
    int offset, first, length;
};

// A fully set row in four wide stores: offsets 0 and 15 start a pixel, 8
// and 23 start with a pixel's third byte.
inline constexpr Store kFullRow[] = {{0, 0, 8}, {8, 2, 8}, {15, 0, 8}, {23, 2, 1}};

// True if the stores write every byte of a row of eight pixels, none
// outside it, and each byte with the colour byte its pixel wants there
// (byte k of the row is colour byte k % 3; a pattern repeats every three
// bytes, so a store that starts on the right byte is right throughout).
template <size_t N>
consteval bool paints_exactly_one_row(const Store (&run)[N]) {
    constexpr int kRowBytes = 8 * 3;
    bool covered[kRowBytes] = {};
    for (const Store& s : run) {
        if (s.first != 0 && s.first != 2) {
            return false;  // the pen has no other pattern
        }
        if (s.length < 1 || s.length > 8 || s.offset < 0 || s.offset + s.length > kRowBytes) {
            return false;
        }
        if (s.offset % 3 != s.first) {
            return false;  // would start on the wrong colour byte
        }
        for (int k = s.offset; k < s.offset + s.length; ++k) {
            covered[k] = true;
        }
    }
    for (bool c : covered) {
        if (!c) {
            return false;
        }
    }
    return true;
}
static_assert(paints_exactly_one_row(kFullRow));

// Makes one of the full row's stores; its place and length are constants.
template <Store s>
inline void store(uint8_t* row, const Pen& pen) {
    std::memcpy(row + s.offset, s.first == 0 ? &pen.from0 : &pen.from2, s.length);
}

// Paints a glyph, its rows as glyph_rows gives them, into a cell wholly
// inside the buffer; top is the start of its top row.
inline void paint_glyph_inside(uint8_t* top, ptrdiff_t stride, uint64_t rows, uint32_t color) {
    // Where an unpainted pixel's stores go.
    uint8_t scratch[3];
    const Color bytes = color_bytes(color);
    uint16_t first_two;
    std::memcpy(&first_two, &bytes, 2);
    const uint8_t third = bytes.b2;
    const Pen pen = make_pen(color);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r, rows >>= 8) {
        // One picture row down is one stride back in memory.  Taken from
        // top for each row, as the row after the last may lie before the
        // buffer.
        uint8_t* const row = top - r * stride;
        if ((rows & 0xFF) == 0) {
            continue;
        }
        if ((rows & 0xFF) == 0xFF) {
            [&]<size_t... k>(std::index_sequence<k...>) { (store<kFullRow[k]>(row, pen), ...); }
            (std::make_index_sequence<std::size(kFullRow)>{});
            continue;
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            // Even odds: the compiler is to select, not to branch.
            const bool painted = __builtin_expect_with_probability((rows >> (7 - i)) & 1, 1, 0.5);
            uint8_t* p = painted ? row + 3 * i : scratch;
            std::memcpy(p, &first_two, 2);
            p[2] = third;
        }
    }
}

// The glyph's eight row bytes with row 0 in the low byte, spelt out byte
// by byte for either byte order.
inline uint64_t glyph_rows(const uint8_t* glyph) {
    return uint64_t{glyph[0]} | uint64_t{glyph[1]} << 8 | uint64_t{glyph[2]} << 16 | uint64_t{glyph[3]} << 24 |
           uint64_t{glyph[4]} << 32 | uint64_t{glyph[5]} << 40 | uint64_t{glyph[6]} << 48 | uint64_t{glyph[7]} << 56;
}

}  // namespace ez80::glyphblit
