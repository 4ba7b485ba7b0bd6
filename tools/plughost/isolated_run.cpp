#include "isolated_run.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "failure.h"

namespace plughost {

IsolatedResult run_isolated(const std::function<std::string()>& work, unsigned timeout_seconds) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw Failure(std::string("plughost: cannot make a pipe: ") + std::strerror(errno));
    }
    // Whatever the parent has buffered goes out now, so no child can print
    // its copy again (a sanitizer's exit path may flush stdio after _exit).
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        throw Failure(std::string("plughost: cannot start a process: ") + std::strerror(error));
    }
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        try {
            out = work();
        } catch (const std::exception& e) {
            out = std::string("the check itself failed: ") + e.what();
        }
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                _exit(3);
            }
            done += static_cast<size_t>(n);
        }
        // _exit: the child must not run the parent's exit handlers or flush
        // its copies of the parent's buffers.
        _exit(0);
    }
    close(fds[1]);
    // The parent keeps the time and kills a child that overruns it with
    // SIGKILL, which no exit path runs after: a child that ends on a signal
    // it can handle (an alarm, say) runs a memory checker's leak report
    // first, and a check cut off mid-way shows up as a leak.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    bool timed_out = false;
    IsolatedResult result;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fds[0], POLLIN, 0};
        const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60000))) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            if (Clock::now() < deadline) {
                continue;
            }
            kill(pid, SIGKILL);
            timed_out = true;
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        result.why = "did not finish within " + std::to_string(timeout_seconds) + " s";
        return result;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.finished = true;
    } else if (WIFSIGNALED(status)) {
        result.why = std::string("crashed (") + strsignal(WTERMSIG(status)) + ")";
    } else {
        result.why = "ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return result;
}

}  // namespace plughost
