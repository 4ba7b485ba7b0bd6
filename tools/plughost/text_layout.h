// Text as rows of character cells: lines split at newlines, tabs to the
// next multiple of 8, long lines wrapped at a space where there is one in
// the row, otherwise cut at the column limit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plughost {

struct TextRows {
    std::vector<std::u32string> rows;
    size_t widest = 0;  // the longest row's length
};

// Asked after every row with the rows so far and the widest of them; the
// layout gives up (nullopt) as soon as it says no, so a text far too large
// costs no more than the part that fits.  The time taken is linear in the
// text whatever the column limit.
using LayoutFits = std::function<bool(size_t rows, size_t widest)>;

std::optional<TextRows> lay_out(const std::u32string& text, size_t columns, const LayoutFits& fits);

}  // namespace plughost
