// Runs the built plughost-run as a shell would, standard input empty, and
// collects what it writes and how it ended: the one way both test files
// start it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plughost_run::test {

struct ToolRun {
    int status = -1;  // the exit status; -1 when it did not exit
    int signal = 0;   // the signal that ended it, if one did
    long max_rss_kb = 0;
    std::string out;
    std::string err;
};

// A whole file's bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// Where the run's standard output or error goes: a file of the test's own
// (collected), a path given (/dev/full), a descriptor of the test's, or
// closed.
struct Stream {
    enum class Kind { Collected, Path, Descriptor, Closed } kind = Kind::Collected;
    std::string path;
    int fd = -1;
};

// plughost-run with args, its collected streams in the files outputs.out
// and outputs.err, run in the folder cwd when one is given.  Waited for
// with wait4, so that max_rss_kb is its own peak resident size.
ToolRun run_plughost_run(const std::vector<std::string>& args, const std::filesystem::path& outputs,
                         const Stream& out = {}, const Stream& err = {},
                         const std::optional<std::filesystem::path>& cwd = std::nullopt);

}  // namespace plughost_run::test
