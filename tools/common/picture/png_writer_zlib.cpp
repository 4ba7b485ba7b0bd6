// The PNG encoder for Windows builds, on zlib alone: Debian packages zlib
// for mingw-w64 but not libpng.  zlib does the compression and the CRC-32;
// what is left is the file's framing: the signature, an IHDR chunk, one
// IDAT chunk holding the compressed rows (each led by filter type 0) and
// IEND.  The pictures are 8-bit RGB, top row first.
#include <zlib.h>

#include <limits>

#include "png_encoder.h"

namespace plughost {

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::optional<std::vector<uint8_t>> encode_png(const FrameBuffer& frame, std::string* why) {
    const size_t width = static_cast<size_t>(frame.width), height = static_cast<size_t>(frame.height);
    const size_t row = width * 3;
    // One call to compress2 takes a uLong, 32 bits on Windows.
    if ((row + 1) * height > std::numeric_limits<uLong>::max() / 2) {
        *why = "the picture is too large";
        return std::nullopt;
    }
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * height);
    for (size_t y = 0; y < height; ++y) {
        // The frame buffer is bottom-up, blue, green, red.
        const uint8_t* src = frame.pixels.data() + (height - 1 - y) * row;
        raw.push_back(0);
        for (size_t x = 0; x < row; x += 3) {
            raw.push_back(src[x + 2]);
            raw.push_back(src[x + 1]);
            raw.push_back(src[x]);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        *why = "zlib failed";
        return std::nullopt;
    }
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", packed);
    put_chunk(file, "IEND", {});
    return file;
}

}  // namespace plughost
