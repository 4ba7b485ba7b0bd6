#include "text_layout.h"

#include <algorithm>

namespace plughost {

namespace {

// Rows are cut as the characters arrive, so no more than one row's worth
// is ever held back.  When a row overflows, the search for a space runs
// back from its end and stops at the last one; what lies after that space
// has none and is only searched again as the head of the next row, so each
// character is looked at a bounded number of times.
class RowCutter {
public:
    RowCutter(size_t columns, const LayoutFits& fits, size_t text_size) : columns_(columns), fits_(fits) {
        // Most text becomes as many cells as it has characters; growing
        // the store step by step would copy it over and over.
        out_.cells.reserve(text_size);
        out_.spans.reserve(text_size / columns + 1);
    }

    bool push(char32_t c) {
        row_.push_back(c);
        ++line_length_;
        if (row_.size() <= columns_) {
            return true;
        }
        // Break after the last space that keeps the row within the limit;
        // the space at the break is not drawn.
        size_t cut = columns_;
        while (cut > 0 && row_[cut] != U' ') {
            --cut;
        }
        if (cut == 0) {
            return emit(columns_, columns_);
        }
        return emit(cut, cut + 1);
    }

    // Ends a line: what is left of it is a row, even when empty.
    bool end_line() {
        line_length_ = 0;
        return emit(row_.size(), row_.size());
    }

    size_t line_length() const { return line_length_; }
    bool row_empty() const { return row_.empty(); }
    TextRows take() { return std::move(out_); }

private:
    bool emit(size_t length, size_t consumed) {
        out_.widest = std::max(out_.widest, length);
        out_.spans.emplace_back(out_.cells.size(), length);
        out_.cells.append(row_, 0, length);
        row_.erase(0, consumed);
        return fits_(out_.spans.size(), out_.widest);
    }

    size_t columns_;
    const LayoutFits& fits_;
    std::u32string row_;
    size_t line_length_ = 0;
    TextRows out_;
};

}  // namespace

std::optional<TextRows> lay_out(const std::u32string& text, size_t columns, const LayoutFits& fits) {
    RowCutter cutter(columns, fits, text.size());
    for (char32_t c : text) {
        bool ok = true;
        if (c == U'\n') {
            ok = cutter.end_line();
        } else if (c == U'\r') {
            continue;
        } else if (c == U'\t') {
            do {
                ok = cutter.push(U' ');
            } while (ok && cutter.line_length() % 8 != 0);
        } else {
            ok = cutter.push(c);
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    // A final newline ends the last line rather than starting an empty one.
    if (!cutter.row_empty() || text.empty() || text.back() != U'\n') {
        if (!cutter.end_line()) {
            return std::nullopt;
        }
    }
    return cutter.take();
}

}  // namespace plughost
