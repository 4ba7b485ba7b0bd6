// How plughost gives up: one line for standard error that names the input
// and says what is wrong.  main() prints it and exits with kExitBadInput.
#pragma once

#include <stdexcept>
#include <string>

namespace plughost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitChecksFailed = 1;
inline constexpr int kExitBadInput = 2;

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& line) : std::runtime_error(line) {}
};

// 'text', for naming files and values in messages.
inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace plughost
