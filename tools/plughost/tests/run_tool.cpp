/*
 * Starts a program as a child process with its standard streams redirected, waits for it and
 * returns its output, exit status and memory use. The public runners differ in the program,
 * argument list and streams they choose, and they all end in run_program. That function captures
 * output in files in a folder beside workdir and reads them back after the child has ended. Runs
 * with the same workdir share those files and overwrite them, so they must not overlap; a returned
 * ToolRun holds its own copies.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace plughost::test {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline is dropped and blank lines are kept: "a\n\nb" gives "a", "" and "b", and a last line
// without a newline still counts.
std::vector<std::string> ToolRun::err_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

// The captures live outside workdir, so tests can check that a failed run
// left nothing there.
std::filesystem::path io_folder(const std::filesystem::path& workdir) {
    // For /tmp/x this is /tmp/x.io. A workdir with a trailing slash has an empty filename, which
    // would put the folder inside workdir.
    const std::filesystem::path io = workdir.parent_path() / (workdir.filename().string() + ".io");
    std::filesystem::create_directories(io);
    return io;
}

}  // namespace

ToolRun run_plughost(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                     const std::string& input, double seconds) {
    const std::filesystem::path io = io_folder(workdir);
    { std::ofstream(io / "stdin", std::ios::binary) << input; }
    // The stream above was a temporary, so its bytes are flushed and the file closed before the
    // child opens it.
    return run_plughost_reading(workdir, args, io / "stdin", seconds);
}

ToolRun run_plughost_reading(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                             const std::optional<std::filesystem::path>& input, double seconds) {
    return run_plughost_io(workdir, args, input, std::nullopt, seconds);
}

namespace {

ToolRun run_program(const std::string& program, const std::filesystem::path& workdir,
                    const std::vector<std::string>& args, const std::optional<std::filesystem::path>& input,
                    const std::optional<std::filesystem::path>& output, double seconds = 0) {
    const std::filesystem::path io = io_folder(workdir);
    const std::string in = input ? input->string() : std::string(),
                      out = output ? output->string() : (io / "stdout").string(), err = (io / "stderr").string();

    // The child performs these actions in the order they are added. The opens come before the
    // change of folder, so relative paths resolve against the test's current folder, not workdir.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_addclose(&actions, 0);
    }
    if (output) {
        // There is no O_CREAT, so the path must exist; O_NOCTTY keeps a terminal from becoming the
        // child's controlling one.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    // A group of its own, so that a bound can end it whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into argv_text, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // The p variant searches PATH, which bare names such as setpriv need. Without a bound the
    // child stays in the test's own process group.
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, seconds > 0 ? &attributes : nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    int wstatus = 0;
    rusage usage{};
    ToolRun run;
    if (seconds > 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // With WNOHANG, wait4 returns 0 while the child still runs; once it has ended, the same
        // call reaps it and fills in wstatus and usage.
        while (wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                run.overran = true;
                // The child leads its group, so the negative pid reaches its descendants there
                // too.
                kill(-pid, SIGKILL);
                kill(-pid, SIGCONT);
                wait4(pid, &wstatus, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        wait4(pid, &wstatus, 0, &usage);
    }
    run.max_rss_kb = usage.ru_maxrss;
    // Death by a signal, including the SIGKILL above, gives -1.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = output ? std::string() : slurp(out);
    run.err = slurp(err);
    return run;
}

}  // namespace

ToolRun run_plughost_io(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                        const std::optional<std::filesystem::path>& input,
                        const std::optional<std::filesystem::path>& output, double seconds) {
    return run_program(PLUGHOST_PATH, workdir, args, input, output, seconds);
}

ToolRun run_plughost_within(const std::filesystem::path& workdir, const std::vector<std::string>& prefix,
                            const std::vector<std::string>& args, double seconds) {
    if (prefix.empty()) {
        return run_program(PLUGHOST_PATH, workdir, args, std::nullopt, std::nullopt, seconds);
    }
    // The prefix's first word becomes the program: {"setpriv", "--clear-groups"} with {"render"}
    // runs setpriv with --clear-groups, plughost's path, render.
    std::vector<std::string> rest(prefix.begin() + 1, prefix.end());
    rest.push_back(PLUGHOST_PATH);
    rest.insert(rest.end(), args.begin(), args.end());
    return run_program(prefix[0], workdir, rest, std::nullopt, std::nullopt, seconds);
}

const std::vector<std::string>& as_unprivileged_user() {
    static const std::vector<std::string> prefix{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    return prefix;
}

const std::vector<std::string>& without_namespaces() {
    // After -c and its script, sh takes the next word as $0 and the rest as $@, so the appended
    // plughost path and arguments land there intact, spaces included.
    static const std::vector<std::string> prefix{
        "unshare",
        "--user",
        "--map-root-user",
        "sh",
        "-c",
        "echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv --inh-caps=-all --bounding-set=-all \"$0\" "
        "\"$@\""};
    return prefix;
}

bool environment_refused(const ToolRun& run) {
    return run.err.find("unshare: ") == 0 || run.err.find("setpriv: ") == 0;
}

// Standard input is closed and there is no time bound, so the line must end by itself.
ToolRun run_tool_in_shell(const std::filesystem::path& workdir, const std::string& line) {
    return run_program("/bin/sh", workdir, {"-c", line}, std::nullopt, std::nullopt);
}

ToolRun run_tool_in_bash(const std::filesystem::path& workdir, const std::string& line) {
    return run_program("/bin/bash", workdir, {"-c", line}, std::nullopt, std::nullopt);
}

}  // namespace plughost::test
