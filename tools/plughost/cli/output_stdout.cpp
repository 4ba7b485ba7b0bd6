#include <cerrno>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "output_file.h"
#include "standard_streams.h"

#ifdef _WIN32
#include <io.h>
#define PLUGHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define PLUGHOST_ISATTY(fd) isatty(fd)
#endif

namespace plughost {

void refuse_terminal_output(const std::string& path, std::string_view what) {
    if (path == "-" && PLUGHOST_ISATTY(fileno(stdout))) {
        throw Failure("-o -: standard output is a terminal, and " + std::string(what) +
                      " is not written to one (redirect it, -o - > file.png, or give -o FILE)");
    }
}

void write_output(const std::string& path, std::span<const uint8_t> bytes) {
    if (path != "-") {
        write_file_atomically(path, bytes);
        return;
    }
    refuse_terminal_output(path, "binary data");
    std::FILE* out = stdout_in_binary();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
        throw Failure(std::string("output to standard output cannot be written: ") +
                      std::strerror(errno ? errno : EIO));
    }
}

}  // namespace plughost
