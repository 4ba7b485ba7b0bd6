// plughost check's lines for a person: a heading per library, a line per
// check in the list's order, and the summary.
#pragma once

#include <string>

#include "check_report.h"
#include "check_selection.h"
#include "tools/common/cli/cli.h"

namespace plughost {

// Prints each outcome as soon as every one before it is known, so that the
// lines come in the list's order however the checks finish.  Quiet prints
// nothing (the JSON document is the output then).
class TextReport {
public:
    TextReport(const CheckOptions& args, bool quiet);

    void heading(const std::string& line);
    void outcome(const CheckVerdict& c);

private:
    bool verbose_, only_failed_, quiet_;
};

// A subject's heading: "MMU plug-in PATH".
std::string title(const Subject& s);

// The last line of the text report: "all 38 checks pass", "the one check
// passes, 1 with a warning", "1 of 38 checks fails, 2 warn".
std::string summary_line(size_t total, size_t warned, size_t failed);

}  // namespace plughost
