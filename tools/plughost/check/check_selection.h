// What plughost check is asked to check: the libraries, each with its kind
// (the project's own plug-ins when none is named), and which of their
// checks run.
#pragma once

#include <string>
#include <vector>

#include "check_list.h"
#include "tools/common/cli/cli.h"

namespace plughost {

struct Subject {
    PluginKind kind;
    std::string path;
};

// --mmu and --glyph, or with neither the project's own plug-ins, found as
// find_plugin finds them (Failure when one is not there).
std::vector<Subject> subjects_of(const Args& args);

// The checks to run, per subject: all of its kind, less what --only and
// --skip leave out.  A name that no check has is bad input (Failure), so a
// typo does not quietly run nothing.
std::vector<std::vector<CheckEntry>> selected_checks(const Args& args, const std::vector<Subject>& subjects);

}  // namespace plughost
