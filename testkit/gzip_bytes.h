// Bytes gzip-compressed in memory, for tests and seeds that feed gzip input
// to a reader.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testkit {

// plain as one gzip member, at zlib's level (1 fastest .. 9 smallest).
// Throws std::runtime_error when zlib fails.
std::vector<uint8_t> gzip_bytes(std::span<const uint8_t> plain, int level = 9);

}  // namespace testkit
