// Writing an output file whole or not at all: the bytes go to a temporary
// file beside the target, which is renamed over it only once complete, so
// a failure never leaves a half-written picture behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace plughost {

// Throws Failure naming the path and the system's reason.
void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace plughost
