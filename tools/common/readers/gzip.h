// gzip-compressed data inflated through zlib, as console fonts are shipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plughost::readers {

// True when the bytes start with the gzip magic.
bool is_gzip(std::span<const uint8_t> bytes);

// Inflates one gzip stream.  Truncated or corrupt data, or output beyond
// max_bytes, is an InputError.
std::vector<uint8_t> gunzip(std::span<const uint8_t> bytes, size_t max_bytes);

}  // namespace plughost::readers
