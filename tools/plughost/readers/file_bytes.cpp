#include "file_bytes.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace plughost::readers {

namespace {

[[noreturn]] void refuse_size(size_t max_bytes) {
    throw InputError("is larger than " + std::to_string(max_bytes) + " bytes");
}

#if !defined(_WIN32)
// What a file that is not regular is, for the message that refuses it.
std::string not_regular(mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISDIR(mode)  ? "a directory"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a file";
    return std::string("is ") + kind + ", not a regular file";
}
#endif

}  // namespace

#if defined(_WIN32)

// Windows has no FIFOs or devices to open by a path a user types, and no
// O_NONBLOCK: the plain open, the folder refused, and the cap.
InputFile::InputFile(const std::string& path) {
    struct _stat64 st {};
    if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        throw NotRegularFile("is a directory, not a regular file");
    }
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        throw InputError(std::string("cannot be opened: ") + std::strerror(errno));
    }
    if (_fstat64(_fileno(file_), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file_);
        throw NotRegularFile("is not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() { std::fclose(file_); }

size_t InputFile::read_some(uint8_t* buffer, size_t n) {
    errno = 0;
    const size_t got = std::fread(buffer, 1, n, file_);
    if (got == 0 && std::ferror(file_)) {
        throw InputError(std::string("cannot be read: ") + std::strerror(errno ? errno : EIO));
    }
    return got;
}

#else

InputFile::InputFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        const std::string why = std::string("cannot be opened: ") + std::strerror(errno);
        if (is_resource_errno(errno)) {
            throw ResourceError(why);
        }
        throw InputError(why);
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        const int error = errno;
        ::close(fd_);
        throw InputError(std::string("cannot be read: ") + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw NotRegularFile(not_regular(st.st_mode));
    }
    // A regular file never blocks; the flag goes so that reads are plain.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd_);
        throw InputError(std::string("cannot be read: ") + std::strerror(error));
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

size_t InputFile::read_some(uint8_t* buffer, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            throw InputError(std::string("cannot be read: ") + std::strerror(errno));
        }
    }
}

#endif

std::vector<uint8_t> InputFile::read_all(size_t max_bytes) {
    if (size_ > max_bytes) {
        refuse_size(max_bytes);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size_));
    uint8_t chunk[65536];
    // A file that grows while it is read stops at the cap all the same.
    while (const size_t n = read_some(chunk, sizeof chunk)) {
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
