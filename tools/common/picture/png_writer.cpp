#include "png_writer.h"

#include <png.h>

#include "tools/common/cli/failure.h"
#include "tools/common/cli/output_file.h"

namespace plughost {

std::vector<uint8_t> png_bytes(const std::string& path, const FrameBuffer& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_BGR;
    // A negative stride tells libpng the rows run bottom-up, as the
    // frame buffer keeps them.
    const png_int_32 stride = -static_cast<png_int_32>(frame.width * 3);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, frame.pixels.data(), stride, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw Failure("output " + quoted(path) + " cannot be encoded: " + why);
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, frame.pixels.data(), stride, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw Failure("output " + quoted(path) + " cannot be encoded: " + why);
    }
    bytes.resize(size);
    return bytes;
}

void write_png(const std::string& path, const FrameBuffer& frame) { write_output(path, png_bytes(path, frame)); }

}  // namespace plughost
