// What the readers throw when their input is bad: one sentence saying what
// is wrong, without the input's name, which the caller adds.
#pragma once

#include <stdexcept>
#include <string>

namespace plughost::readers {

class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace plughost::readers
