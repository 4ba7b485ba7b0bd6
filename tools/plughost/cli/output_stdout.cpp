#include <cerrno>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "output_file.h"
#include "standard_streams.h"

namespace plughost {

void write_output(const std::string& path, std::span<const uint8_t> bytes) {
    if (path != "-") {
        write_file_atomically(path, bytes);
        return;
    }
    std::FILE* out = stdout_in_binary();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
        throw Failure(std::string("output to standard output cannot be written: ") +
                      std::strerror(errno ? errno : EIO));
    }
}

}  // namespace plughost
