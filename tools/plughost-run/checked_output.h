// Standard output and standard error, every write checked: a script that
// sends plughost-run's output to a full disk or a closed descriptor learns
// it from the exit status, not from a missing file later.  A reader that
// went away (a pipe into head) ends the program quietly by SIGPIPE, as
// coreutils do; started with SIGPIPE ignored, the write fails (EPIPE) and
// that is an output that cannot be written, as coreutils and plughost
// report it.
#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

namespace plughost_run {

// An output that cannot be written: standard output or error, --png,
// --save-memory.  The message names the output and the system's reason.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

// A buffer in front of a file descriptor: write(2) is called when it fills
// and on flush, never a byte at a time.  A failed write throws OutputError.
class DescriptorBuffer final : public std::streambuf {
public:
    DescriptorBuffer(int fd, const char* name);
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    int fd() const { return fd_; }
    // Whether the last byte given (written or waiting) was a newline, or
    // none was given.
    bool at_line_start() const;
    // Called before each write(2) of this buffer: the progress line takes
    // itself off the terminal before the program's text goes onto it.
    void before_write(std::function<void()> call) { before_write_ = std::move(call); }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void drain();

    int fd_;
    const char* name_;
    char buffer_[65536];
    char last_written_ = '\n';
    std::function<void()> before_write_;
};

// The two streams, with exceptions on: a write that fails throws the
// OutputError out of the << that made it.
std::ostream& standard_output();
std::ostream& standard_error();
DescriptorBuffer& standard_output_buffer();

// Before anything is opened: a standard descriptor that is closed is held
// by /dev/null opened for reading, so that no file the run opens takes its
// number and every write to it fails (EBADF) as a write to a closed one
// does.  SIGPIPE keeps the disposition plughost-run was started with.
void guard_standard_descriptors();

}  // namespace plughost_run
