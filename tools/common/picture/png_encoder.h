// The one step of writing a PNG that differs by platform: the encoding,
// through libpng where there is one (png_writer_libpng.cpp) and through
// zlib alone where there is not (png_writer_zlib.cpp: Windows).  What
// comes before and after, the frame's checks, the messages and the output
// file, is png_writer.cpp's, for both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_buffer.h"

namespace plughost {

// The frame (bottom-up, blue-green-red, its sides and bytes already
// checked) as an 8-bit RGB PNG file's bytes, top row first; or nothing,
// with what the encoder said in *why.
std::optional<std::vector<uint8_t>> encode_png(const FrameBuffer& frame, std::string* why);

}  // namespace plughost
