// Runs the built plughost as a person would from a shell, in a folder of
// the test's own, and collects its standard output, standard error and exit
// status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plughost_test {

struct ToolRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;

    // The lines of standard error (a failing run must give exactly one).
    std::vector<std::string> err_lines() const;
};

ToolRun run_plughost(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                     const std::string& input = {});

}  // namespace plughost_test
