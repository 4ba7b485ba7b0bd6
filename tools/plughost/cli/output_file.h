// Writing an output file whole or not at all, without clobbering what the
// name stands for: a regular file is replaced by a complete new one that
// keeps its mode (and its owner where the system allows), a symbolic link
// is followed and its target written, and a device or a FIFO is written
// into, never replaced.  "-" is standard output.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace plughost {

// Throws Failure naming the path and the system's reason.
void write_output(const std::string& path, std::span<const uint8_t> bytes);

// The platform's part of write_output, for a path that is not "-".
void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace plughost
