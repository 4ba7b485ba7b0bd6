// How large a picture plughost paints: one limit on its pixels, margin and
// scale included, checked before a frame buffer is made.  It keeps the
// frame buffer under 50 MB, and since a row holds at most 1000 columns and
// every picture is at least 3 cells wide, no side can reach the 1,000,000
// pixels past which PNG readers and libpng refuse a picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plughost {

inline constexpr uint64_t kMaxPicturePixels = 16'000'000;
inline constexpr uint32_t kMaxScale = 8;
inline constexpr uint32_t kMaxColumns = 1000;

// A picture of rows x widest character cells inside a one-cell margin,
// each cell 8 x 8 pixels enlarged scale times.
inline uint64_t picture_pixels(size_t rows, size_t widest, uint32_t scale) {
    const uint64_t side = 8u * uint64_t{scale};
    return (uint64_t{rows} + 2) * side * (uint64_t{widest} + 2) * side;
}

inline bool picture_fits(size_t rows, size_t widest, uint32_t scale) {
    return picture_pixels(rows, widest, scale) <= kMaxPicturePixels;
}

// The character cells of one row's width that fit in a picture.
inline uint64_t max_picture_cells(uint32_t scale) { return kMaxPicturePixels / (64u * uint64_t{scale} * scale); }

}  // namespace plughost
