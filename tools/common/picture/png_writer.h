// A frame buffer as a PNG file, encoded by libpng, or on Windows by zlib alone
// (png_encoder.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_buffer.h"

namespace plughost {

// The buffer (bottom-up, blue-green-red) as an 8-bit RGB PNG file's bytes,
// for an output set (cli/output_file.h).  Throws Failure naming path, the
// output they are for.
std::vector<uint8_t> png_bytes(const std::string& path, const FrameBuffer& frame);

// The same, written to path as an output on its own.
void write_png(const std::string& path, const FrameBuffer& frame);

}  // namespace plughost
