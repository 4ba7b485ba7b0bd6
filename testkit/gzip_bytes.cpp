/*
 * Compresses a whole buffer into one gzip member with a single deflate call, the output being
 * sized beforehand from zlib's own bound.
 */
#include "gzip_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace testkit {

std::vector<uint8_t> gzip_bytes(std::span<const uint8_t> plain, int level) {
    z_stream zs{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib would not start");
    }
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(plain.size())) + 32);
    zs.next_in = const_cast<Bytef*>(plain.data());
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&zs, Z_FINISH);
    // Cuts the buffer from its bound to the bytes written.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    // Tested only after deflateEnd, so throwing here leaks no zlib state.
    if (status != Z_STREAM_END) {
        throw std::runtime_error("zlib could not compress the input");
    }
    return out;
}

}  // namespace testkit
