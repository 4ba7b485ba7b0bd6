#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "input_error.h"

namespace plughost::readers {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

std::vector<uint8_t> read_file(const std::string& path, size_t max_bytes) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw InputError(std::string("cannot be opened: ") + std::strerror(errno));
    }
    return read_stream(file.get(), max_bytes);
}

std::vector<uint8_t> read_stream(std::FILE* stream, size_t max_bytes) {
    errno = 0;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, stream);
        if (n == 0) {
            break;
        }
        if (bytes.size() + n > max_bytes) {
            throw InputError("is larger than " + std::to_string(max_bytes) + " bytes");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(stream)) {
        // EISDIR and friends show up here, not at fopen.
        throw InputError(std::string("cannot be read: ") + std::strerror(errno ? errno : EIO));
    }
    return bytes;
}

}  // namespace plughost::readers
