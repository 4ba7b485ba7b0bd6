/*
 * Reads whole files and streams into memory under a byte cap, and turns system errors into the
 * readers' exceptions. The InputFile methods look at the errno of a failed open or read to choose
 * between ResourceError and InputError. read_file goes through InputFile, so it takes regular
 * files only, while read_stream reads a FILE the caller has opened and leaves it open.
 */
#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace plughost::readers {

namespace {

[[noreturn]] void refuse_size(size_t max_bytes) {
    throw InputError("is larger than " + std::to_string(max_bytes) + " bytes");
}

}  // namespace

InputFile::InputFile(const std::string& path) : file_(path) {
    if (!file_.is_open()) {
        if (file_.not_regular()) {
            throw NotRegularFile(file_.why());
        }
        if (is_resource_errno(file_.error())) {
            throw ResourceError(file_.why());
        }
        throw InputError(file_.why());
    }
}

size_t InputFile::read_some(uint8_t* buffer, size_t n) {
    const std::optional<size_t> got = file_.read_some(buffer, n);
    if (!got) {
        if (is_resource_errno(file_.error())) {
            throw ResourceError(file_.why());
        }
        throw InputError(file_.why());
    }
    return *got;
}

std::vector<uint8_t> InputFile::read_all(size_t max_bytes) {
    // Past this check the size is at most max_bytes, itself a size_t, so the cast below loses
    // nothing.
    if (size() > max_bytes) {
        refuse_size(max_bytes);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size()));
    uint8_t chunk[65536];
    // A file that grows while it is read stops at the cap all the same.
    while (const size_t n = read_some(chunk, sizeof chunk)) {
        // Tested before the insert, so bytes never holds more than the cap; with a cap of 10 and 6
        // bytes held, 4 more are kept and 5 are refused.
        if (bytes.size() + n > max_bytes) {
            refuse_size(max_bytes);
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

std::vector<uint8_t> read_file(const std::string& path, size_t max_bytes) {
    return InputFile(path).read_all(max_bytes);
}

std::vector<uint8_t> read_stream(std::FILE* stream, size_t max_bytes) {
    // Cleared so that the message below does not name an error left over from earlier calls.
    errno = 0;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, stream);
        if (n == 0) {
            break;
        }
        if (bytes.size() + n > max_bytes) {
            refuse_size(max_bytes);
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
