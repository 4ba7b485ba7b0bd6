// Painting a cell that lies wholly inside the buffer, one glyph row at a
// time, with code made for each of the 256 row bytes.
//
// A row's set pixels form runs; a run of k pixels is 3k bytes of the
// colour repeated, written with two or three wide stores that overlap
// inside the run and never reach past it, so only painted pixels are
// written and nothing is read.  The stores take their bytes from the colour
// repeated at each of the three byte phases (pen.at[0] starts with the
// pixel's first byte, at[1] with its second, at[2] with its third), so a
// store at run offset o uses phase o % 3.
//
// There is a painter for each row byte at each of the eight rows.  Each
// ends by handing the next row to the next row's painter, through that
// row's table indexed by the row's byte, so a glyph costs eight indirect
// jumps and its stores; the last row's painter returns.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace blit {

using RowPainter = void (*)(uint8_t* row, const uint8_t* glyph, ptrdiff_t stride, uint64_t p0, uint64_t p1,
                            uint64_t p2);

template <unsigned Bits, int Row>
void paint_row(uint8_t* row, const uint8_t* glyph, ptrdiff_t stride, uint64_t p0, uint64_t p1, uint64_t p2);

template <int Row, size_t... Byte>
constexpr std::array<RowPainter, 256> make_row_painters(std::index_sequence<Byte...>) {
    return {&paint_row<Byte, Row>...};
}

// Constant data, filled in when the library is loaded: no constructor runs.
template <int Row>
inline constexpr std::array<RowPainter, 256> row_painters = make_row_painters<Row>(std::make_index_sequence<256>{});

template <size_t N>
inline void store(uint8_t* at, uint64_t pattern) {
    // The first N bytes of the pattern as it lies in memory.
    std::memcpy(at, &pattern, N);
}

// A run of K pixels at q: 3K bytes.  Offsets 0, 3, 6 ... are phase 0;
// 8, 2, 5 ... phase 2; 4, 7, 13, 16 phase 1.
template <int K>
inline void paint_run(uint8_t* q, uint64_t p0, uint64_t p1, uint64_t p2) {
    static_assert(K >= 1 && K <= 8);
    if constexpr (K == 1) {
        store<2>(q, p0), store<1>(q + 2, p2);
    } else if constexpr (K == 2) {
        store<4>(q, p0), store<2>(q + 4, p1);
    } else if constexpr (K == 3) {
        store<8>(q, p0), store<1>(q + 8, p2);
    } else if constexpr (K == 4) {
        store<8>(q, p0), store<4>(q + 8, p2);
    } else if constexpr (K == 5) {
        store<8>(q, p0), store<8>(q + 7, p1);
    } else if constexpr (K == 6) {
        store<8>(q, p0), store<8>(q + 8, p2), store<2>(q + 16, p1);
    } else if constexpr (K == 7) {
        store<8>(q, p0), store<8>(q + 8, p2), store<8>(q + 13, p1);
    } else {
        store<8>(q, p0), store<8>(q + 8, p2), store<8>(q + 16, p1);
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
inline void paint_runs(uint8_t* row, uint64_t p0, uint64_t p1, uint64_t p2) {
    if constexpr (Column < 8) {
        constexpr int k = run_length(Bits, Column);
        if constexpr (k == 0) {
            paint_runs<Bits, Column + 1>(row, p0, p1, p2);
        } else {
            paint_run<k>(row + 3 * Column, p0, p1, p2);
            paint_runs<Bits, Column + k>(row, p0, p1, p2);
        }
    }
}

template <unsigned Bits, int Row>
void paint_row(uint8_t* row, const uint8_t* glyph, ptrdiff_t stride, uint64_t p0, uint64_t p1, uint64_t p2) {
    paint_runs<Bits, 0>(row, p0, p1, p2);
    if constexpr (Row < 7) {
        // One picture row down is one stride back in memory.
        return row_painters<Row + 1>[glyph[Row + 1]](row - stride, glyph, stride, p0, p1, p2);
    }
}

// The colour's three bytes, in memory order b0 b1 b2, repeated from each
// phase: at[0] = b0 b1 b2 b0 ..., at[1] = b1 b2 b0 ..., at[2] = b2 b0 b1 ...
struct Pen {
    uint64_t at[3];
};

inline Pen make_pen(uint32_t color) {
    Pen pen;
    if constexpr (std::endian::native == std::endian::little) {
        // The three bytes in the low 24 bits, copied to bytes 3-5 and 6-7.
        // The other phases are at0 shifted down, its top bytes filled from
        // its bottom: the or-ed bytes that overlap are equal.
        const uint64_t triple = __builtin_bswap32(color) >> 8;
        const uint64_t at0 = triple * 0x0001000001000001u;
        pen.at[0] = at0;
        pen.at[1] = (at0 >> 8) | (at0 << 40);
        pen.at[2] = (at0 >> 16) | (at0 << 32);
    } else {
        const uint8_t b0 = static_cast<uint8_t>(color >> 16), b1 = static_cast<uint8_t>(color >> 8),
                      b2 = static_cast<uint8_t>(color);
        uint8_t bytes[10];
        for (int i = 0; i < 10; ++i) {
            bytes[i] = i % 3 == 0 ? b0 : i % 3 == 1 ? b1 : b2;
        }
        for (int phase = 0; phase < 3; ++phase) {
            std::memcpy(&pen.at[phase], bytes + phase, 8);
        }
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
    row_painters<0>[glyph[0]](top, glyph, stride, pen.at[0], pen.at[1], pen.at[2]);
}

}  // namespace blit
