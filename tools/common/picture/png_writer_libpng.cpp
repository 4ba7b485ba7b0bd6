// The PNG encoder wherever libpng is at hand: Linux.
#include <png.h>

#include "png_encoder.h"

namespace plughost {

std::optional<std::vector<uint8_t>> encode_png(const FrameBuffer& frame, std::string* why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_BGR;
    // A negative stride tells libpng the rows run bottom-up, as the
    // frame buffer keeps them.
    const png_int_32 stride = -static_cast<png_int_32>(frame.width * 3);
    png_alloc_size_t size = 0;
    // Into nothing, to measure; then into the bytes.
    const auto write = [&](void* into) {
        if (png_image_write_to_memory(&image, into, &size, 0, frame.pixels.data(), stride, nullptr)) {
            return true;
        }
        *why = image.message;
        png_image_free(&image);
        return false;
    };
    if (!write(nullptr)) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size);
    if (!write(bytes.data())) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace plughost
