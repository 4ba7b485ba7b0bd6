// Runs a piece of work in a child process, so that a library under test
// that crashes or hangs takes down only that piece: plughost check reports
// it as a failing check and goes on with the next.
#pragma once

#include <functional>
#include <string>

namespace plughost {

struct IsolatedResult {
    bool finished = false;  // false: the child crashed or ran out of time
    std::string output;     // what the work returned, when it finished
    std::string why;        // how it ended, when it did not finish
};

IsolatedResult run_isolated(const std::function<std::string()>& work, unsigned timeout_seconds);

}  // namespace plughost
