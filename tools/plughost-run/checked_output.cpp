/*
 * Puts a buffer before standard output and standard error and turns a failed write(2) into an
 * OutputError. Text gathers until the buffer fills or the stream is flushed; both ways lead to
 * drain, which writes until nothing is left. Destroying a stream or its buffer does not flush it,
 * so the caller must flush before the program ends.
 */
#include "checked_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plughost_run {

DescriptorBuffer::DescriptorBuffer(int fd, const char* name) : fd_(fd), name_(name) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

bool DescriptorBuffer::at_line_start() const { return pptr() == pbase() ? last_written_ == '\n' : pptr()[-1] == '\n'; }

void DescriptorBuffer::drain() {
    const char* from = pbase();
    const char* const end = pptr();
    // Emptied first: a failed write leaves nothing to write again when
    // the stream is flushed on the way out.
    setp(buffer_, buffer_ + sizeof buffer_);
    if (from == end) {
        return;
    }
    // setp moved only the pointers, so the bytes still lie in buffer_; for the same reason
    // before_write_ must not print to this buffer, which would overwrite them.
    last_written_ = end[-1];
    if (before_write_) {
        before_write_();
    }
    while (from < end) {
        const ssize_t n = ::write(fd_, from, static_cast<size_t>(end - from));
        if (n > 0) {
            from += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno, so EIO stands in for the reason.
        throw OutputError(std::string(name_) + " cannot be written: " + std::strerror(n < 0 ? errno : EIO));
    }
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() {
    drain();
    return 0;
}

DescriptorBuffer& standard_output_buffer() {
    static DescriptorBuffer buffer(STDOUT_FILENO, "standard output");
    return buffer;
}

namespace {

DescriptorBuffer& standard_error_buffer() {
    static DescriptorBuffer buffer(STDERR_FILENO, "standard error");
    return buffer;
}

std::ostream& checked(std::ostream& stream) {
    // Without badbit here the stream would catch the OutputError from drain and only set a flag.
    stream.exceptions(std::ios::badbit | std::ios::failbit);
    return stream;
}

}  // namespace

std::ostream& standard_output() {
    static std::ostream stream(&standard_output_buffer());
    static std::ostream& ready = checked(stream);
    return ready;
}

std::ostream& standard_error() {
    static std::ostream stream(&standard_error_buffer());
    static std::ostream& ready = checked(stream);
    return ready;
}

void guard_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
            // open takes the lowest free number, usually fd itself, which must then stay open;
            // closing it would undo the guard.
            if (held >= 0 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    }
}

}  // namespace plughost_run
