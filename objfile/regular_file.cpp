/*
 * Opens a path, proves that what it got is a regular file, and then hands out its bytes in pieces.
 * The constructor does all the checking and leaves either an open handle with its size or the
 * reason for refusal, so a caller tests is_open() before it calls read_some(). The Windows half
 * works on a stdio stream, the other on a bare descriptor, and both keep the same fields.
 */
#include "regular_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace objfile {

namespace {

#if !defined(_WIN32)
// What a file that is not regular is, for the message that refuses it.
std::string not_regular_text(mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISDIR(mode)  ? "a directory"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a file";
    return std::string("is ") + kind + ", not a regular file";
}
#endif

std::string cannot(const char* what, int error) {
    return std::string("cannot be ") + what + ": " + std::strerror(error);
}

}  // namespace

#if defined(_WIN32)

// Windows has no FIFOs or devices to open by a path a user types, and no
// O_NONBLOCK: the plain open, the folder refused, and the cap.
RegularFile::RegularFile(const std::string& path) {
    struct _stat64 st {};
    // A failed stat is not reported here: it falls through to fopen, whose errno then gives the
    // reason.
    if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        why_ = "is a directory, not a regular file";
        not_regular_ = true;
        return;
    }
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error_ = errno;
        why_ = cannot("opened", error_);
        return;
    }
    // Asks the open stream rather than the path, which may name something else by now.
    if (_fstat64(_fileno(file_), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file_);
        file_ = nullptr;
        why_ = "is not a regular file";
        not_regular_ = true;
        return;
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

RegularFile::~RegularFile() {
    if (file_) {
        std::fclose(file_);
    }
}

std::optional<size_t> RegularFile::read_some(uint8_t* buffer, size_t n) {
    errno = 0;
    const size_t got = std::fread(buffer, 1, n, file_);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart.
    if (got == 0 && std::ferror(file_)) {
        // EIO stands in for an unset errno, since an error() of 0 means refused for its kind.
        error_ = errno ? errno : EIO;
        why_ = cannot("read", error_);
        return std::nullopt;
    }
    return got;
}

#else

RegularFile::RegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error_ = errno;
        why_ = cannot("opened", error_);
        return;
    }
    // error_ and the message are taken from errno before this runs, as close may overwrite it.
    const auto give_up = [&](std::string why) {
        ::close(fd);
        why_ = std::move(why);
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error_ = errno;
        give_up(cannot("read", error_));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        not_regular_ = true;
        give_up(not_regular_text(st.st_mode));
        return;
    }
    // A regular file never blocks; the flag goes so that reads are plain.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error_ = errno;
        give_up(cannot("read", error_));
        return;
    }
    // Set only after the last check, so that a refused file leaves fd_ at -1 and the destructor
    // does not close it twice.
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<size_t> RegularFile::read_some(uint8_t* buffer, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        // A signal that interrupts the read before any byte arrives is no failure, so the read is
        // tried again.
        if (errno != EINTR) {
            error_ = errno;
            why_ = cannot("read", error_);
            return std::nullopt;
        }
    }
}

#endif

}  // namespace objfile
