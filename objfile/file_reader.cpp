#include "file_reader.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace objfile {

namespace {

// Reads the regular file at path, whole when whole is set (and refused
// when larger than limit), else its first limit bytes.  objfile sits below
// the tools' own reader of input files, so it keeps this small copy of
// that reader's rules: open without blocking, a regular file only, a bound
// fixed before reading.
// A path that is not a regular file also puts what it is into *refused.
std::optional<std::vector<unsigned char>> read_regular(const std::string& path, uint64_t limit, bool whole,
                                                       std::string* error, std::string* refused = nullptr) {
    const auto fail = [&](const std::string& why) {
        if (error) {
            *error = path + ": " + why;
        }
        return std::nullopt;
    };
    const auto refuse = [&](const std::string& why) {
        if (refused) {
            *refused = why;
        }
        return fail(why);
    };
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
#if defined(_WIN32)
    struct _stat64 st {};
    if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) {
        return refuse((st.st_mode & _S_IFMT) == _S_IFDIR ? "is a directory, not a regular file"
                                                         : "is not a regular file");
    }
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return fail(std::string("cannot be opened: ") + std::strerror(errno));
    }
    const uint64_t size = _fstat64(_fileno(file.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    const auto read_some = [&](size_t n) -> long long {
        const size_t got = std::fread(chunk, 1, n, file.get());
        return got == 0 && std::ferror(file.get()) ? -1 : static_cast<long long>(got);
    };
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return fail(std::string("cannot be opened: ") + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return fail(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(std::string("is ") +
                      (S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "not a file") +
                      ", not a regular file");
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(std::string("cannot be read: ") + std::strerror(errno));
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const auto read_some = [&](size_t n) -> long long {
        for (;;) {
            const ssize_t got = ::read(fd, chunk, n);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    };
#endif
    if (whole && size > limit) {
        return fail("is " + std::to_string(size) + " bytes, larger than the " + std::to_string(limit) +
                    " a plug-in library may be");
    }
    while (data.size() < limit) {
        const long long got = read_some(static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit - data.size())));
        if (got < 0) {
            return fail(std::string("cannot be read: ") + std::strerror(errno ? errno : EIO));
        }
        if (got == 0) {
            return data;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    if (whole && read_some(1) != 0) {
        return fail("grew past " + std::to_string(limit) + " bytes while it was read");
    }
    return data;
}

}  // namespace

std::optional<FileReader> FileReader::open(const std::string& path, std::string* error) {
    std::optional<std::vector<unsigned char>> data = read_regular(path, max_file, true, error);
    if (!data) {
        return std::nullopt;
    }
    return FileReader(std::move(*data));
}

std::optional<FileReader> FileReader::open_start(const std::string& path, size_t n, std::string* error,
                                                 std::string* refused) {
    std::optional<std::vector<unsigned char>> data = read_regular(path, n, false, error, refused);
    if (!data) {
        return std::nullopt;
    }
    return FileReader(std::move(*data));
}

uint64_t FileReader::read(uint64_t offset, unsigned width, const char* what) {
    if (!ok()) {
        return 0;
    }
    if (offset > data_.size() || data_.size() - offset < width) {
        fail(std::string("the file ends inside ") + what);
        return 0;
    }
    // In range, so it fits a size_t on 32-bit hosts too.
    const size_t at = static_cast<size_t>(offset);
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned byte = big_endian_ ? width - 1 - i : i;
        value |= uint64_t{data_[at + byte]} << (8 * i);
    }
    return value;
}

std::string FileReader::text(uint64_t offset, const char* what) {
    std::string s;
    for (uint64_t i = offset; ok(); ++i) {
        if (i >= data_.size()) {
            fail(std::string("the file ends inside ") + what);
        } else if (data_[static_cast<size_t>(i)] == 0) {
            return s;
        } else if (s.size() == max_name) {
            fail(std::string(what) + " is longer than " + std::to_string(max_name) + " bytes");
        } else {
            s += static_cast<char>(data_[static_cast<size_t>(i)]);
        }
    }
    return {};
}

}  // namespace objfile
