// Writing an output file whole or not at all.  A regular file is written
// as a temporary file in the same folder, flushed to the disk, and then
// renamed over the target, so the old file stays whole until the new one
// is; the new file keeps the old one's mode (and its owner where the system
// allows).  A symbolic link is followed and its target replaced the same
// way.  A device or a FIFO is written into, never replaced.  "-" is
// standard output, which is refused when it is a terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plughost {

// Throws Failure when path is "-" and standard output is a terminal: the
// bytes are a picture or an image, not text.  Commands call it before they
// start, so that nothing is done for output that would be refused.
void refuse_terminal_output(const std::string& path, std::string_view what);

// Throws Failure naming the path and the system's reason.
void write_output(const std::string& path, std::span<const uint8_t> bytes);

// The platform's part of write_output, for a path that is not "-".
void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace plughost
