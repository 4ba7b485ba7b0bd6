#include "isolated_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tools/plughost/cli/failure.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

// How often the parent looks at children whose pipe is still open: a child
// can exit while a process it started keeps the pipe, and no read would
// ever say so.
constexpr int kTickMilliseconds = 10;

struct Running {
    size_t index = 0;
    pid_t pid = -1;
    int fd = -1;
    Clock::time_point start;
    std::string bytes;
};

// The process groups of the running children, for the signal handler: a
// child's group is not the terminal's, so an interrupt reaches only the
// parent, which must end them before it goes.
constexpr size_t kMostRunning = 1024;
volatile sig_atomic_t running_groups[kMostRunning];
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void end_children_and_go(int sig) {
    for (size_t i = 0; i < kMostRunning; ++i) {
        if (running_groups[i] > 0) {
            kill(-static_cast<pid_t>(running_groups[i]), SIGKILL);
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

[[noreturn]] void child_main(const IsolatedJob& job, int fd) {
    for (const int sig : kEndingSignals) {
        signal(sig, SIG_DFL);
    }
    // Its own process group, so that a time-out ends whatever it started.
    setpgid(0, 0);
    // What a library prints goes to standard error: standard output is the
    // parent's, and may be a JSON document.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::string text;
    try {
        text = job.work();
    } catch (const std::exception& e) {
        text = std::string("the check itself failed: ") + e.what();
    }
    const std::string out = frame_report(text);
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            _exit(3);
        }
        done += static_cast<size_t>(n);
    }
    // _exit: the child must not run the parent's exit handlers, the
    // library's destructors included, or flush its copies of the parent's
    // buffers.
    _exit(0);
}

std::string signal_name(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

std::string ending(int status) {
    if (WIFSIGNALED(status)) {
        return "killed by " + signal_name(WTERMSIG(status));
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

Running start(const IsolatedJob& job, size_t index) {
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
        child_main(job, fds[1]);
    }
    // Both sides set the group, so it exists whichever runs first.
    setpgid(pid, pid);
    close(fds[1]);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return Running{index, pid, fds[0], Clock::now(), {}};
}

// Reads what is there; false once the pipe is at its end.
bool drain(Running& r) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(r.fd, buffer, sizeof buffer);
        if (n > 0) {
            r.bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

IsolatedResult finish(Running& r, int status, bool timed_out, unsigned timeout_seconds) {
    // Whatever the child left behind goes with it; a process that has
    // left the group is not waited for either, its pipe is simply closed.
    kill(-r.pid, SIGKILL);
    if (r.fd >= 0) {
        drain(r);
        close(r.fd);
        r.fd = -1;
    }
    IsolatedResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
    std::string text;
    const bool whole = parse_report(r.bytes, &text);
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (timed_out) {
        result.why = "no answer within " + std::to_string(timeout_seconds) + " s";
    } else if (whole && clean) {
        result.reported = true;
        result.output = std::move(text);
    } else if (whole) {
        result.why = "reported, then " + ending(status);
    } else {
        result.why = ending(status) + " before reporting";
    }
    return result;
}

}  // namespace

// Children are forked here; plughost is never started again as one.
void enter_child_mode() {}

void write_report(const std::string& text) {
    const std::string framed = frame_report(text);
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
}

unsigned available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void run_isolated(std::span<const IsolatedJob> jobs, unsigned parallel, unsigned timeout_seconds,
                  const std::function<void(size_t, IsolatedResult)>& done) {
    std::vector<Running> running;
    size_t next = 0;
    const auto limit = std::chrono::seconds(timeout_seconds);
    parallel = std::clamp(parallel, 1u, static_cast<unsigned>(kMostRunning));
    std::array<struct sigaction, kEndingSignals.size()> before{};
    struct sigaction ending {};
    ending.sa_handler = end_children_and_go;
    sigemptyset(&ending.sa_mask);
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &ending, &before[i]);
    }
    // Which slot of running_groups each child has.
    std::vector<size_t> free_slots;
    for (size_t i = parallel; i-- > 0;) {
        free_slots.push_back(i);
    }
    std::vector<size_t> slot_of(jobs.size(), 0);
    // Room for every child up front: a child is a copy of this process,
    // and a buffer the vector had just given up for a larger one would be
    // a leak in every child forked after it, under a leak checker.
    running.reserve(parallel);
    while (next < jobs.size() || !running.empty()) {
        while (running.size() < parallel && next < jobs.size()) {
            Running started = start(jobs[next], next);
            running.push_back(std::move(started));
            slot_of[next] = free_slots.back();
            free_slots.pop_back();
            running_groups[slot_of[next]] = running.back().pid;
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Running& r : running) {
            if (r.fd >= 0) {
                fds.push_back({r.fd, POLLIN, 0});
            }
        }
        poll(fds.data(), fds.size(), kTickMilliseconds);
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            if (r.fd >= 0 && !drain(r)) {
                close(r.fd);
                r.fd = -1;
            }
            int status = 0;
            pid_t waited = waitpid(r.pid, &status, WNOHANG);
            bool timed_out = false;
            if (waited == 0 && Clock::now() - r.start >= limit) {
                kill(-r.pid, SIGKILL);
                while ((waited = waitpid(r.pid, &status, 0)) < 0 && errno == EINTR) {
                }
                timed_out = true;
            }
            if (waited == 0 || (waited < 0 && errno == EINTR)) {
                ++i;
                continue;
            }
            Running ended = std::move(r);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            IsolatedResult result = finish(ended, status, timed_out, timeout_seconds);
            running_groups[slot_of[ended.index]] = 0;
            free_slots.push_back(slot_of[ended.index]);
            done(ended.index, std::move(result));
        }
    }
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &before[i], nullptr);
    }
}

}  // namespace plughost
