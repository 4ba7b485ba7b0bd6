// What plughost check is asked to check: the libraries, each with its kind
// (the project's own plug-ins when none is named), and which of their
// checks run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check_list.h"
#include "tools/common/cli/cli.h"

namespace plughost {

// plughost check's options, as check_command.cpp declares them.
struct CheckOptions : CommandLine {
    std::optional<std::string> mmu;
    std::optional<std::string> glyph;
    bool strict = false;
    bool list = false;
    std::optional<std::string> only;
    std::optional<std::string> skip;
    uint32_t timeout = 0;
    std::optional<uint32_t> jobs;  // -j
    bool in_process = false;
    bool only_failed = false;
    bool verbose = false;
    std::optional<std::string> junit;
    bool json = false;
    std::optional<std::string> run_one;
    std::optional<std::string> case_board;
};

struct Subject {
    PluginKind kind;
    std::string path;
};

// --mmu and --glyph, or with neither the project's own plug-ins, found as
// find_plugin finds them (Failure when one is not there).
std::vector<Subject> subjects_of(const CheckOptions& args);

// The checks to run, per subject: all of its kind, less what --only and
// --skip leave out.  A name that no check has is bad input (Failure), so a
// typo does not quietly run nothing.
std::vector<std::vector<CheckEntry>> selected_checks(const CheckOptions& args, const std::vector<Subject>& subjects);

}  // namespace plughost
