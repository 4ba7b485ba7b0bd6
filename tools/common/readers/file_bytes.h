// Input files opened the one way every reader of a path opens them
// (objfile/regular_file.h: without blocking, a regular file only), read
// under a cap fixed before reading, and their failures as InputError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input_error.h"
#include "objfile/regular_file.h"

namespace plughost::readers {

// What InputFile throws for a path that opens but is not a regular file:
// what it is ("is a FIFO, not a regular file").
class NotRegularFile : public InputError {
public:
    using InputError::InputError;
};

// A regular file open for reading.  Symbolic links are followed, so a link
// to /dev/zero is the character device it names.
class InputFile {
public:
    // Throws InputError without the path, which the caller names: "cannot
    // be opened: No such file or directory", "is a FIFO, not a regular
    // file", "is a character device, not a regular file", "is a directory,
    // not a regular file" (those three a NotRegularFile).  On POSIX the open takes O_NONBLOCK, cleared once
    // the file is known to be regular.
    explicit InputFile(const std::string& path);

    // The size the system gives for the open file.
    uint64_t size() const { return file_.size(); }
    // Up to n bytes into buffer; 0 at the end.  A read error is an
    // InputError ("cannot be read: ...").
    size_t read_some(uint8_t* buffer, size_t n);
    // The whole file, refused before reading when its size is over
    // max_bytes, and still refused while reading should it grow past it.
    std::vector<uint8_t> read_all(size_t max_bytes);

private:
    objfile::RegularFile file_;
};

// InputFile(path).read_all(max_bytes).
std::vector<uint8_t> read_file(const std::string& path, size_t max_bytes);

// The rest of an open stream (standard input, say), refused as soon as it
// passes max_bytes, so an endless one never costs more than the cap.  A
// read error ("cannot be read: Is a directory", "Bad file descriptor") is
// an InputError, never a short or empty result.
std::vector<uint8_t> read_stream(std::FILE* stream, size_t max_bytes);

}  // namespace plughost::readers
