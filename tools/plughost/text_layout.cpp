#include "text_layout.h"

namespace plughost {

namespace {

void wrap_line(const std::u32string& line, size_t columns, std::vector<std::u32string>& rows) {
    size_t start = 0;
    while (line.size() - start > columns) {
        // Break after the last space that keeps the row within the limit.
        size_t cut = line.rfind(U' ', start + columns);
        if (cut == std::u32string::npos || cut < start || cut == start) {
            rows.push_back(line.substr(start, columns));
            start += columns;
            continue;
        }
        rows.push_back(line.substr(start, cut - start));
        start = cut + 1;  // the space at the break is not drawn
    }
    rows.push_back(line.substr(start));
}

}  // namespace

std::vector<std::u32string> lay_out(const std::u32string& text, size_t columns) {
    std::vector<std::u32string> rows;
    std::u32string line;
    const auto finish = [&] {
        wrap_line(line, columns, rows);
        line.clear();
    };
    for (char32_t c : text) {
        if (c == U'\n') {
            finish();
        } else if (c == U'\r') {
            continue;
        } else if (c == U'\t') {
            do {
                line.push_back(U' ');
            } while (line.size() % 8 != 0);
        } else {
            line.push_back(c);
        }
    }
    // A final newline ends the last line rather than starting an empty one.
    if (!line.empty() || text.empty() || text.back() != U'\n') {
        finish();
    }
    return rows;
}

}  // namespace plughost
