// The SHA-256 of a file, so that a report says which build of a library it
// judged.
#pragma once

#include <cstdint>
#include <string>

namespace plughost {

// The most a digest reads.  A plug-in is a few hundred KiB; a file past
// this is the wrong path (a disk image, a sparse file), and hashing it
// would cost its size in time for a report that then says only that it is
// not a library.
inline constexpr uint64_t kMostDigestBytes = uint64_t{256} << 20;

struct FileDigest {
    std::string sha256;     // lower-case hex; empty when not taken
    std::string not_taken;  // why, when sha256 is empty
};

// Only of a regular file of at most kMostDigestBytes, opened without
// blocking: a FIFO, a device or a folder is not hashed, and the reason
// says what it is.
FileDigest sha256_of_file(const std::string& path);

}  // namespace plughost
