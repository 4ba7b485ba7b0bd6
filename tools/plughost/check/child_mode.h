// plughost started again as a check's child, where there is no fork
// (Windows): the arguments it was started with name the work, and it sends
// its report back the way a forked child does (report_frame.h).  Where
// children are forked these do no more than frame the report.
#pragma once

#include <string>

namespace plughost {

// From here on what the library prints goes to standard error, a crash ends
// the process at once with no debugger, and write_report sends the report
// to the parent, reads the secret from standard input and answers with it.
// board names the memory the parent shares for the case in progress
// (--case-board), or is empty.
void enter_child_mode(const std::string& board);
void write_report(const std::string& text);

}  // namespace plughost
