// What a tool tells its reader outside a run, read back for the tests
// that hold its texts to each other: the options its --help lists, the
// date of the changelog's latest entry (which dates the man page), and
// what its bash completion offers.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace testkit {

// Every spelling of every option in a --help page's "options:" list (both
// of "-h, --help"); empty when the page has no such list.
std::set<std::string> help_options(const std::string& help);

// The latest entry's date, YYYY-MM-DD, from a Debian changelog's first
// trailer line (" -- name <mail>  Thu, 24 Dec 2026 06:00:00 +0000").
std::string changelog_date(const std::string& changelog);

struct Completions {
    std::set<std::string> offered;
    bool ran = false;    // bash ran the script and exited 0
    std::string script;  // what bash ran, for a failure's message
};

// What bash offers after words (the last one being completed) on
// command's line, as the function that completion_file registers for
// command with `complete -F` answers it, run in cwd.  The script bash runs
// is written to script_file first.
Completions bash_completions(const std::filesystem::path& completion_file, const std::string& command,
                             const std::vector<std::string>& words, const std::filesystem::path& cwd,
                             const std::filesystem::path& script_file);

}  // namespace testkit
