// Runs the built plughost as a person would from a shell, in a folder of
// the test's own, and collects its standard output, standard error and exit
// status.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plughost::test {

struct ToolRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    long max_rss_kb = 0;   // the largest resident size of it and what it waited for
    bool overran = false;  // killed for running past its bound (run_plughost_within)

    // The lines of standard error (a failing run must give exactly one).
    std::vector<std::string> err_lines() const;
};

// A whole file's bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// With seconds, killed (and marked overran) once it has run that long: for
// a run that must not block, so that a test of it fails rather than hangs.
ToolRun run_plughost(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                     const std::string& input = {}, double seconds = 0);

// The same with standard input opened from a path (a folder, /dev/zero),
// or closed when there is none.
ToolRun run_plughost_reading(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                             const std::optional<std::filesystem::path>& input, double seconds = 0);

// The same, run under a command prefix (setpriv, unshare; empty: none) and
// killed, with every process stopped in its group continued so that it can
// die, once it has run for `seconds`: for a plughost that a library may
// stop or hang.
ToolRun run_plughost_within(const std::filesystem::path& workdir, const std::vector<std::string>& prefix,
                            const std::vector<std::string>& args, double seconds);

// The prefixes for the environments a check's sandbox must hold in besides
// the plain one; both need root.  Functions, so that a test's own globals
// may be built from them.  plughost as nobody, with no groups.
const std::vector<std::string>& as_unprivileged_user();
// A kernel that refuses user namespaces, made by one that allows them: a
// user namespace of its own (root in it) that allows none below it, and
// plughost in it with no capabilities, so that it cannot make the PID and
// mount namespaces as root would either.
const std::vector<std::string>& without_namespaces();

// Whether a run under one of those prefixes never reached plughost because
// this machine cannot make the environment: unshare's or setpriv's own
// message leads standard error.
bool environment_refused(const ToolRun& run);

// A command line run by /bin/sh in workdir, its output collected the same
// way.
ToolRun run_tool_in_shell(const std::filesystem::path& workdir, const std::string& line);
// The same through bash, for a line that quotes a word as $'...'.
ToolRun run_tool_in_bash(const std::filesystem::path& workdir, const std::string& line);

// And with standard output opened from an existing path (a terminal),
// whose bytes the run does not collect.
ToolRun run_plughost_io(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                        const std::optional<std::filesystem::path>& input,
                        const std::optional<std::filesystem::path>& output, double seconds = 0);

}  // namespace plughost::test
