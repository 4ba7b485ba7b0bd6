// Text as a JSON string literal, for the commands that print JSON.
#pragma once

#include <string>

namespace plughost {

// The text quoted, with quotes, backslashes and control characters escaped.
std::string json_string(const std::string& text);

}  // namespace plughost
