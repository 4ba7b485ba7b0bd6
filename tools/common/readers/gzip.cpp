/*
 * Recognises gzip data and inflates it through zlib from one buffer in memory to another. The
 * output passes through a fixed chunk, so the cap is checked before each piece is kept. A failure
 * inside the loop is only noted there, and thrown once inflateEnd has released zlib's state.
 */
#include "gzip.h"

#include <zlib.h>

#include <string>

#include "input_error.h"

namespace plughost::readers {

bool is_gzip(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

std::vector<uint8_t> gunzip(std::span<const uint8_t> bytes, size_t max_bytes) {
    z_stream zs{};
    // 16 + MAX_WBITS: a gzip wrapper, not a raw zlib stream.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        throw InputError("cannot be decompressed: zlib would not start");
    }
    std::vector<uint8_t> out;
    uint8_t chunk[16384];
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    std::string failure;
    while (status == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            // The output chunk is empty at each call, so no progress means that zlib wants input
            // and there is none left.
            if (status == Z_BUF_ERROR) {
                failure = "has truncated gzip data";
            } else {
                failure = std::string("has corrupt gzip data (") + (zs.msg ? zs.msg : "zlib error") + ")";
            }
            break;
        }
        const size_t n = sizeof chunk - zs.avail_out;
        if (out.size() + n > max_bytes) {
            failure = "decompresses to more than " + std::to_string(max_bytes) + " bytes";
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
        // A full chunk proves nothing, since zlib may still hold output; the loop then goes round
        // again even with no input left.
        if (status == Z_OK && zs.avail_in == 0 && n < sizeof chunk) {
            // Input used up with no end-of-stream marker.
            failure = "has truncated gzip data";
            break;
        }
    }
    inflateEnd(&zs);
    if (!failure.empty()) {
        throw InputError(failure);
    }
    return out;
}

}  // namespace plughost::readers
