// What plughost check found, in the forms its readers want: lines for a
// person, JUnit XML and JSON for CI.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "check_list.h"

namespace plughost {

struct CheckOutcome {
    std::string name;
    std::string rule;
    bool passed = false;
    std::string message;  // what differed, or how the child ended; empty on a pass
    double seconds = 0;
};

struct PluginOutcome {
    PluginKind kind;
    std::string library;
    std::vector<CheckOutcome> checks;
};

// The first case that differed and how, on one line.
std::string first_difference(const std::string& message);

// The lines under a FAIL line: the first failing case, with its traces or
// bytes, or with verbose the whole message; at most max_lines of it.
std::string failure_detail(const std::string& message, bool verbose);

std::string junit_xml(const std::vector<PluginOutcome>& plugins);
std::string json_document(const std::vector<PluginOutcome>& plugins);

}  // namespace plughost
