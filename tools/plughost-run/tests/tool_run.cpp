/*
 * Starts a child process with its standard streams redirected, waits for it to end, then reads
 * back the files its output went to. The redirections are queued as spawn file actions, which the
 * child carries out in the order they were added, before the program starts. Since output goes to
 * files and not pipes, the child cannot block on a full pipe while the parent waits.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace plughost_run::test {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ToolRun run_plughost_run(const std::vector<std::string>& args, const std::filesystem::path& outputs, const Stream& out,
                         const Stream& err, const std::optional<std::filesystem::path>& cwd) {
    const std::string out_path = outputs.string() + ".out";
    const std::string err_path = outputs.string() + ".err";
    std::vector<std::string> words{PLUGHOST_RUN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until the spawn.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const auto direct = [&](int fd, const Stream& s, const std::string& collected) {
        switch (s.kind) {
            case Stream::Kind::Collected:
                posix_spawn_file_actions_addopen(&actions, fd, collected.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
            case Stream::Kind::Path:
                posix_spawn_file_actions_addopen(&actions, fd, s.path.c_str(), O_WRONLY, 0);
                break;
            case Stream::Kind::Descriptor:
                posix_spawn_file_actions_adddup2(&actions, s.fd, fd);
                break;
            case Stream::Kind::Closed:
                posix_spawn_file_actions_addclose(&actions, fd);
                break;
        }
    };
    // Output comes before error: an err of kind Descriptor with fd 1 then follows the redirected
    // output, like 2>&1 in a shell.
    direct(1, out, out_path);
    direct(2, err, err_path);
    if (cwd) {
        // Added last, so relative stream paths above still resolve against the caller's folder.
        posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
    }
    pid_t pid = 0;
    ToolRun r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        // An exit with 3 gives status 3 and signal 0; death by signal 11 gives status -1 and
        // signal 11.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.max_rss_kb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after the wait, when the child has written all it will.
    r.out = out.kind == Stream::Kind::Collected ? slurp(out_path) : std::string();
    r.err = err.kind == Stream::Kind::Collected ? slurp(err_path) : std::string();
    return r;
}

}  // namespace plughost_run::test
