/*
 * Checks a frame buffer, has encode_png turn it into PNG bytes and reports each refusal as a
 * Failure naming the output. write_png hands the finished bytes to write_output, so a frame that
 * cannot be encoded leaves the target untouched.
 */
#include "png_writer.h"

#include <cstddef>

#include "png_encoder.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/output_file.h"

namespace plughost {

std::vector<uint8_t> png_bytes(const std::string& path, const FrameBuffer& frame) {
    const auto refuse = [&](const std::string& why) {
        return Failure("output " + quoted(path) + " cannot be encoded: " + why);
    };
    // PNG has no empty picture, and an encoder reads width x height pixels
    // from the buffer whatever it holds.
    if (frame.width <= 0 || frame.height <= 0) {
        throw refuse("the picture is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                     " pixels; PNG needs at least one on each side");
    }
    // Widened before multiplying: 30000 x 30000 x 3 is 2,700,000,000, past what int32_t holds.
    const size_t bytes = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3;
    if (frame.pixels.size() != bytes) {
        throw refuse("the frame buffer holds " + std::to_string(frame.pixels.size()) + " bytes, not the " +
                     std::to_string(bytes) + " of its sides");
    }
    std::string why;
    std::optional<std::vector<uint8_t>> file = encode_png(frame, &why);
    if (!file) {
        throw refuse(why);
    }
    // Moved, since returning *file would copy the whole encoded picture.
    return std::move(*file);
}

void write_png(const std::string& path, const FrameBuffer& frame) { write_output(path, png_bytes(path, frame)); }

}  // namespace plughost
