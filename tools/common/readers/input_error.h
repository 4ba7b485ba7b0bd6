// What the readers throw when their input is bad: one sentence saying what
// is wrong, without the input's name, which the caller adds.  When it is
// the system rather than the input that failed (no descriptor, no memory),
// they throw ResourceError instead, which the tools report with a status
// of its own.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace plughost::readers {

class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& what) : std::runtime_error(what) {}
};

class ResourceError : public std::runtime_error {
public:
    explicit ResourceError(const std::string& what) : std::runtime_error(what) {}
};

// An errno that says the system ran short, whatever was asked of it:
// descriptors, memory, buffers, processes.
inline bool is_resource_errno(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS || error == EAGAIN;
}

}  // namespace plughost::readers
