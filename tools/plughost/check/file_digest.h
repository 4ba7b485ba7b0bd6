// The SHA-256 of a file, so that a report says which build of a library it
// judged.
#pragma once

#include <string>

namespace plughost {

// Lower-case hex; empty when the file cannot be read.
std::string sha256_of_file(const std::string& path);

}  // namespace plughost
