// Painting a cell that lies wholly inside the buffer, one glyph row at a
// time, with code made for each of the 256 row bytes.
//
// A row's set pixels form runs; a run of k pixels is 3k bytes of the
// colour repeated, written with two to four wide stores that may overlap
// inside the run and never reach past it, so only painted pixels are
// written and nothing is read.  A store at run offset o must start with
// the colour byte o % 3; the stores are placed at offsets 0, 3, 6 ...
// (pen.from0, starting with the pixel's first byte) and 2, 5, 8 ...
// (pen.from2, starting with its third), so two patterns are enough.
//
// There is a painter for each row byte at each of the eight rows, all in
// one table of 8 x 256 entries that is handed along.  Each painter ends by
// jumping to the next row's painter, picked by that row's byte, so a glyph
// costs eight indirect jumps and its stores; the last row's painter
// returns.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace blit {

struct RowPainterEntry;
using RowPainter = void (*)(uint8_t* row, const uint8_t* glyph, ptrdiff_t stride, uint64_t from0, uint64_t from2,
                            const RowPainterEntry* table);

// One table entry; a struct, so the painter type can name its own table.
struct RowPainterEntry {
    RowPainter paint;
};

template <unsigned Bits, int Row>
void paint_row(uint8_t* row, const uint8_t* glyph, ptrdiff_t stride, uint64_t from0, uint64_t from2,
               const RowPainterEntry* table);

template <size_t... Index>
constexpr std::array<RowPainterEntry, 8 * 256> make_row_painters(std::index_sequence<Index...>) {
    return {RowPainterEntry{&paint_row<Index % 256, static_cast<int>(Index / 256)>}...};
}

// Row r's painters are entries 256 r .. 256 r + 255.  Constant data, filled
// in when the library is loaded: no constructor runs.
inline constexpr std::array<RowPainterEntry, 8 * 256> row_painters =
    make_row_painters(std::make_index_sequence<8 * 256>{});

template <size_t N>
inline void store(uint8_t* at, uint64_t pattern) {
    // The first N bytes of the pattern as it lies in memory.
    std::memcpy(at, &pattern, N);
}

// A run of K pixels at q: 3K bytes.  Offsets 0, 3, 6 ... take from0;
// 2, 5, 8, 11, 14 ... take from2.
template <int K>
inline void paint_run(uint8_t* q, uint64_t from0, uint64_t from2) {
    static_assert(K >= 1 && K <= 8);
    if constexpr (K == 1) {  // 3 bytes
        store<2>(q, from0), store<1>(q + 2, from2);
    } else if constexpr (K == 2) {  // 6
        store<4>(q, from0), store<4>(q + 2, from2);
    } else if constexpr (K == 3) {  // 9
        store<8>(q, from0), store<1>(q + 8, from2);
    } else if constexpr (K == 4) {  // 12
        store<8>(q, from0), store<4>(q + 8, from2);
    } else if constexpr (K == 5) {  // 15
        store<8>(q, from0), store<4>(q + 8, from2), store<4>(q + 11, from2);
    } else if constexpr (K == 6) {  // 18
        store<8>(q, from0), store<8>(q + 8, from2), store<4>(q + 14, from2);
    } else if constexpr (K == 7) {  // 21
        store<8>(q, from0), store<8>(q + 8, from2), store<8>(q + 12, from0), store<1>(q + 20, from2);
    } else {  // 24
        store<8>(q, from0), store<8>(q + 8, from2), store<8>(q + 15, from0), store<1>(q + 23, from2);
    }
}

// Column i is bit 7 - i.  The length of the run of set bits from column i.
constexpr int run_length(unsigned bits, int column) {
    int k = 0;
    while (column + k < 8 && (bits & (0x80u >> (column + k)))) {
        ++k;
    }
    return k;
}

template <unsigned Bits, int Column>
inline void paint_runs(uint8_t* row, uint64_t from0, uint64_t from2) {
    if constexpr (Column < 8) {
        constexpr int k = run_length(Bits, Column);
        if constexpr (k == 0) {
            paint_runs<Bits, Column + 1>(row, from0, from2);
        } else {
            paint_run<k>(row + 3 * Column, from0, from2);
            paint_runs<Bits, Column + k>(row, from0, from2);
        }
    }
}

template <unsigned Bits, int Row>
void paint_row(uint8_t* row, const uint8_t* glyph, ptrdiff_t stride, uint64_t from0, uint64_t from2,
               const RowPainterEntry* table) {
    paint_runs<Bits, 0>(row, from0, from2);
    if constexpr (Row < 7) {
        // One picture row down is one stride back in memory.
        return table[256 * (Row + 1) + glyph[Row + 1]].paint(row - stride, glyph, stride, from0, from2, table);
    }
}

// The colour's three bytes, in memory order b0 b1 b2, repeated from the
// first byte (b0 b1 b2 b0 b1 b2 b0 b1) and from the third (b2 b0 b1 ...).
struct Pen {
    uint64_t from0, from2;
};

inline Pen make_pen(uint32_t color) {
    Pen pen;
    if constexpr (std::endian::native == std::endian::little) {
        // The three bytes in the low 24 bits, copied to bytes 3-5 and 6-7;
        // from2 is from0 two bytes down, its top bytes filled from its
        // bottom (the or-ed bytes that overlap are equal).
        const uint64_t triple = __builtin_bswap32(color) >> 8;
        const uint64_t from0 = triple * 0x0001000001000001u;
        pen.from0 = from0;
        pen.from2 = (from0 >> 16) | (from0 << 32);
    } else {
        const uint8_t b0 = static_cast<uint8_t>(color >> 16), b1 = static_cast<uint8_t>(color >> 8),
                      b2 = static_cast<uint8_t>(color);
        const uint8_t bytes[10] = {b0, b1, b2, b0, b1, b2, b0, b1, b2, b0};
        std::memcpy(&pen.from0, bytes, 8);
        std::memcpy(&pen.from2, bytes + 2, 8);
    }
    return pen;
}

// The glyph's eight row bytes with row 0 in the low byte.
inline uint64_t glyph_rows(const uint8_t* glyph) {
    uint64_t rows = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&rows, glyph, 8);
    } else {
        for (int r = 7; r >= 0; --r) {
            rows = (rows << 8) | glyph[r];
        }
    }
    return rows;
}

// Paints a glyph into a cell wholly inside the buffer; top is the start of
// its top row.
inline void paint_glyph_inside(uint8_t* top, ptrdiff_t stride, const uint8_t* glyph, uint32_t color) {
    const Pen pen = make_pen(color);
    const RowPainterEntry* table = row_painters.data();
    table[glyph[0]].paint(top, glyph, stride, pen.from0, pen.from2, table);
}

}  // namespace blit
