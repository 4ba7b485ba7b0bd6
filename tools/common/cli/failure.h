// How plughost gives up: one line for standard error that names the input
// and says what is wrong.  The readers throw InputError, the commands turn
// it into a Failure that names what was read, and main() alone reports:
// it starts the line with "plughost COMMAND: ", prints it and exits with
// kExitBadInput.  Commands throw; they never print an error themselves.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "hostkit/hex_text.h"
#include "tools/common/readers/input_error.h"

namespace plughost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitChecksFailed = 1;
inline constexpr int kExitBadInput = 2;

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& line) : std::runtime_error(line) {}
};

using hostkit::quoted;

// Runs read, turning a reader's InputError into a Failure that starts with
// what was being read: "--scale '0' is below 1", "image 'mem.bin' ...".
template <typename F>
auto reading(std::string_view input, F&& read) {
    try {
        return read();
    } catch (const readers::InputError& e) {
        throw Failure(std::string(input) + " " + e.what());
    }
}

}  // namespace plughost
