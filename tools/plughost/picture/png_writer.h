// A frame buffer as a PNG file, encoded by libpng.
#pragma once

#include <string>

#include "frame_buffer.h"

namespace plughost {

// Encodes the buffer (bottom-up, blue-green-red) as an 8-bit RGB PNG and
// writes it atomically to path.  Throws Failure naming the path.
void write_png(const std::string& path, const FrameBuffer& frame);

}  // namespace plughost
