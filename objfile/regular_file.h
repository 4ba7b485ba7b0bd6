// Input files opened the one way every reader of a path opens them: without
// blocking (a FIFO's open would wait for a writer), checked to be a regular
// file before a byte is read (a device or a FIFO has no end to wait for),
// and read by the caller under a cap it fixes from size() before reading
// (a wrong path, a disk image, fails with a message instead of eating the
// machine).  objfile reads plug-in libraries through it, and the tools'
// readers of untrusted input build theirs on it
// (tools/common/readers/file_bytes.h), so that the rules are kept once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace objfile {

// A regular file open for reading.  Symbolic links are followed, so a link
// to /dev/zero is the character device it names.
class RegularFile {
public:
    // Opens path.  When it cannot, is_open() is false and why() says why,
    // without the path, which the caller names: "cannot be opened: No such
    // file or directory", or, with not_regular() set, what the file is: "is
    // a FIFO, not a regular file", "is a character device, not a regular
    // file", "is a directory, not a regular file".  On POSIX the open takes
    // O_NONBLOCK, cleared once the file is known to be regular.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

#if defined(_WIN32)
    bool is_open() const { return file_ != nullptr; }
#else
    bool is_open() const { return fd_ >= 0; }
#endif
    bool not_regular() const { return not_regular_; }
    const std::string& why() const { return why_; }
    // The system's error number behind why(), so that a caller can tell a
    // system that ran short (EMFILE, ENOMEM) from a bad path; 0 when the
    // file was refused for what it is.
    int error() const { return error_; }

    // The size the system gives for the open file.
    uint64_t size() const { return size_; }
    // Up to n bytes into buffer; 0 at the end.  On a read error, nothing,
    // and why() says "cannot be read: ...".
    std::optional<size_t> read_some(uint8_t* buffer, size_t n);

private:
#if defined(_WIN32)
    std::FILE* file_ = nullptr;
#else
    int fd_ = -1;
#endif
    uint64_t size_ = 0;
    std::string why_;
    int error_ = 0;
    bool not_regular_ = false;
};

}  // namespace objfile
