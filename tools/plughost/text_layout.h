// Text as rows of character cells: lines split at newlines, tabs to the
// next multiple of 8, long lines wrapped at a space where there is one in
// the row, otherwise cut at the column limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plughost {

std::vector<std::u32string> lay_out(const std::u32string& text, size_t columns);

}  // namespace plughost
