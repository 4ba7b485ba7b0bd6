// A whole file read into memory, with a cap so that a wrong path (a disk
// image, /dev/zero) fails with a message instead of eating the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plughost::readers {

// Throws InputError ("cannot be opened: No such file or directory",
// "is larger than ...") without the path, which the caller names.
std::vector<uint8_t> read_file(const std::string& path, size_t max_bytes);

// The rest of an open stream (standard input, say), refused as soon as it
// passes max_bytes, so an endless one never costs more than the cap.  A
// read error ("cannot be read: Is a directory", "Bad file descriptor") is
// an InputError, never a short or empty result.
std::vector<uint8_t> read_stream(std::FILE* stream, size_t max_bytes);

}  // namespace plughost::readers
