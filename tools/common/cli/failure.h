// How plughost and plughost-run give up: one line for standard error that
// names the input and says what is wrong.  The readers throw InputError,
// the commands turn it into a Failure that names what was read, and main()
// alone reports: failure_line starts the line with the tool's prefix
// ("plughost COMMAND: ", "plughost-run: ") once, whether or not the
// message already has it, and main exits with the status for the kind of
// failure.  Commands throw; they never print an error themselves.
//
// A failure of the system rather than of the input (no memory, no process,
// no descriptor: std::bad_alloc, ResourceError, a std::system_error of
// those) has its own status and says so, so that a script can tell "try
// again" from "fix the input".
#pragma once

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "hostkit/hex_text.h"
#include "tools/common/readers/input_error.h"

namespace plughost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitChecksFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitResourceFailed = 3;

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& line) : std::runtime_error(line) {}
};

using readers::ResourceError;

using hostkit::quoted;

// Throws ResourceError when error is one that says the system ran short,
// else Failure: what is "cannot make a pipe", the system's reason added.
[[noreturn]] inline void throw_system_failure(const std::string& what, int error) {
    const std::string line = what + ": " + std::strerror(error);
    if (readers::is_resource_errno(error)) {
        throw ResourceError(line);
    }
    throw Failure(line);
}

// Whether e is the system's failure rather than the input's.
inline bool is_resource_failure(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr || dynamic_cast<const ResourceError*>(&e) != nullptr) {
        return true;
    }
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) {
        return s->code().category() == std::generic_category() || s->code().category() == std::system_category()
                   ? readers::is_resource_errno(s->code().value())
                   : false;
    }
    return false;
}

// What a resource failure's line ends with.
inline constexpr std::string_view kResourceNote =
    " (a system resource ran out, not a fault of the input: free some or raise the limit, and try again)";

// The one line for e: prefix, then the message without a prefix of its own
// ("plughost check: " said twice would be a fault), then for a resource
// failure what that means.
inline std::string failure_line(std::string_view prefix, const std::exception& e) {
    std::string_view message = dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what();
    if (message.substr(0, prefix.size()) == prefix) {
        message.remove_prefix(prefix.size());
    }
    return std::string(prefix) + std::string(message) + (is_resource_failure(e) ? std::string(kResourceNote) : "");
}

// Runs read, turning a reader's InputError into a Failure that starts with
// what was being read: "--scale '0' is below 1", "image 'mem.bin' ...";
// a ResourceError keeps its kind and gains the same name.
template <typename F>
auto reading(std::string_view input, F&& read) {
    try {
        return read();
    } catch (const readers::InputError& e) {
        throw Failure(std::string(input) + " " + e.what());
    } catch (const ResourceError& e) {
        throw ResourceError(std::string(input) + " " + e.what());
    }
}

}  // namespace plughost
