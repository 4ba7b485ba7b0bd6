// Text as rows of character cells: lines split at newlines, tabs to the
// next multiple of 8, long lines wrapped at a space where there is one in
// the row, otherwise cut at the column limit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plughost {

// The rows one after another in one string, each a span of it: a text
// of many short rows costs two words a row, not a string each.
struct TextRows {
    std::u32string cells;
    std::vector<std::pair<size_t, size_t>> spans;  // start in cells, length
    size_t widest = 0;                             // the longest row's length

    size_t count() const { return spans.size(); }
    std::u32string_view row(size_t i) const {
        return std::u32string_view(cells).substr(spans[i].first, spans[i].second);
    }
};

// Asked after every row with the rows so far and the widest of them; the
// layout gives up (nullopt) as soon as it says no, so a text far too large
// costs no more than the part that fits.  The time taken is linear in the
// text whatever the column limit.
using LayoutFits = std::function<bool(size_t rows, size_t widest)>;

std::optional<TextRows> lay_out(const std::u32string& text, size_t columns, const LayoutFits& fits);

}  // namespace plughost
