#include "isolated_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "child_processes.h"
#include "contract/case_note.h"
#include "ending_signals.h"
#include "hostkit/hex_text.h"
#include "process_reaper.h"
#include "report_frame.h"
#include "report_secret.h"
#include "sandbox_linux.h"
#include "tools/common/cli/failure.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

// How often the parent looks at children whose pipe is still open: a child
// can exit while a process it started keeps the pipe, and no read would
// ever say so.
constexpr int kTickMilliseconds = 10;

// How long a killed child may take to be reaped before the parent stops
// waiting for it: a process traced by another can stay unreaped for as
// long as its tracer lives, and the tracer is killed in the same sweep.
constexpr auto kReapGrace = std::chrono::seconds(2);

// What a child's processes write on standard output or standard error,
// which are pipes of this process, never its terminal: the first
// kKeptOutputBytes, and how many bytes more.
struct Captured {
    int fd = -1;
    std::string kept;
    uint64_t more = 0;
};

constexpr size_t kKeptOutputBytes = 4096;

struct Running {
    size_t index = 0;
    pid_t pid = -1;
    int fd = -1;         // the report, from the child
    int secret_fd = -1;  // the secret, to the child, until it is sent
    Clock::time_point start;
    std::string bytes;
    std::string secret;  // made up once the report is whole
    bool timed_out = false;
    bool flooded = false;  // sent more than kMostReportBytes
    Clock::time_point killed;
    // Shared with the child: the case it is on, how it crashed, how long
    // its work took.  Read once it has ended.
    contract::CaseBoard* board = nullptr;
    int status_fd = -1;  // from the child's own processes: its containment and how the loader ended
    std::string status;
    Captured out, err;  // its standard output and standard error
};

// The board in memory shared with the child, zeroed; null when it cannot
// be had (the child then runs without one).
contract::CaseBoard* new_board() {
    void* shared =
        mmap(nullptr, sizeof(contract::CaseBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared == MAP_FAILED ? nullptr : static_cast<contract::CaseBoard*>(shared);
}

void drop_board(contract::CaseBoard*& board) {
    if (board) {
        munmap(board, sizeof(contract::CaseBoard));
        board = nullptr;
    }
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

// In the child just forked: standard input reads nothing, and standard
// output and standard error are out and err, so that no process of the
// check holds plughost's terminal, and what the library prints reaches it
// only escaped, as part of the check's result.  The descriptors in
// to_parent that lie among the three are moved out of their way first.
// Then the bound on descriptors, for every process of the check.
void take_own_streams_and_limits(int out, int err, std::span<int> to_parent) {
    for (int& fd : to_parent) {
        if (fd <= STDERR_FILENO) {
            fd = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        }
    }
    for (int* fd : {&out, &err}) {
        if (*fd <= STDERR_FILENO) {
            *fd = fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        }
    }
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || std::find(to_parent.begin(), to_parent.end(), -1) != to_parent.end() ||
        dup2(nothing >= 0 ? nothing : out, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0) {
        _exit(3);
    }
    if (nothing < 0) {
        // No /dev/null: standard input is closed rather than the terminal.
        close(STDIN_FILENO);
    } else if (nothing > STDERR_FILENO) {
        close(nothing);
    }
    close(out);
    close(err);
    // A bound on descriptors that no process of the check can raise.
    const rlimit descriptors{kMostDescriptors, kMostDescriptors};
    setrlimit(RLIMIT_NOFILE, &descriptors);
}

Running start(const IsolatedJob& job, size_t index) {
    int report[2] = {-1, -1};
    int secret[2] = {-1, -1};
    int status[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    const auto close_all = [&] {
        for (const int fd :
             {report[0], report[1], secret[0], secret[1], status[0], status[1], out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(secret, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0 ||
        pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        close_all();
        throw_system_failure("cannot make a pipe", error);
    }
    // Whatever the parent has buffered goes out now, so no child can print
    // its copy again (a sanitizer's exit path may flush stdio after _exit).
    std::fflush(nullptr);
    contract::CaseBoard* board = new_board();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close_all();
        drop_board(board);
        throw_system_failure("cannot start a process", error);
    }
    if (pid == 0) {
        int to_parent[] = {report[1], secret[0], status[1]};
        take_own_streams_and_limits(out[1], err[1], to_parent);
        child_main(job, to_parent[0], to_parent[1], to_parent[2], parent, board);
    }
    // Both sides set the group, so it exists whichever runs first.
    setpgid(pid, pid);
    close(report[1]);
    close(secret[0]);
    close(status[1]);
    close(out[1]);
    close(err[1]);
    fcntl(report[0], F_SETFL, fcntl(report[0], F_GETFL) | O_NONBLOCK);
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);
    fcntl(secret[1], F_SETFL, fcntl(secret[1], F_GETFL) | O_NONBLOCK);
    fcntl(status[0], F_SETFL, fcntl(status[0], F_GETFL) | O_NONBLOCK);
    Running r;
    r.index = index;
    r.pid = pid;
    r.fd = report[0];
    r.secret_fd = secret[1];
    r.status_fd = status[0];
    r.out.fd = out[0];
    r.err.fd = err[0];
    r.start = Clock::now();
    r.board = board;
    return r;
}

// Reads what is there; false once the pipe is at its end, or once the
// child has sent more than any report holds (then flooded is set).
bool drain(Running& r) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(r.fd, buffer, sizeof buffer);
        if (n > 0) {
            r.bytes.append(buffer, static_cast<size_t>(n));
            if (r.bytes.size() > kMostReportBytes) {
                r.flooded = true;
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Reads what the child wrote on one of its standard streams, a bounded
// amount a look so that a flood cannot hold the loop: the first bytes are
// kept, the rest counted.  Closes the pipe at its end.
void drain_output(Captured& c) {
    char buffer[65536];
    for (int reads = 0; c.fd >= 0 && reads < 16; ++reads) {
        const ssize_t n = read(c.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                close(c.fd);
                c.fd = -1;
            }
            return;
        }
        const size_t room = kKeptOutputBytes - std::min(kKeptOutputBytes, c.kept.size());
        const size_t kept = std::min(room, static_cast<size_t>(n));
        c.kept.append(buffer, kept);
        c.more += static_cast<size_t>(n) - kept;
    }
}

// "its process wrote to standard error: '...'", escaped, or empty when it
// wrote nothing there.
std::string written_to(const Captured& c, const char* stream) {
    if (c.kept.empty()) {
        return {};
    }
    const std::string text = hostkit::quoted(c.kept);
    if (c.more == 0) {
        return std::string("the check's process wrote to ") + stream + ": " + text + "\n";
    }
    return "the check's process wrote " + std::to_string(c.kept.size() + c.more) + " bytes to " + stream +
           ", the first " + std::to_string(c.kept.size()) + ": " + text + "\n";
}

void close_output(Captured& c) {
    drain_output(c);
    if (c.fd >= 0) {
        close(c.fd);
        c.fd = -1;
    }
}

// Once the report is whole the child gets its secret, once.
void send_secret_when_due(Running& r) {
    std::string text;
    if (r.secret_fd < 0 || !parse_report(r.bytes, {}, &text)) {
        return;
    }
    r.secret = new_secret();
    // Far below a pipe's capacity, so it goes in one write; a child that is
    // gone just leaves it unread.
    (void)!send_to_child(r.secret_fd, r.secret.data(), r.secret.size());
    close(r.secret_fd);
    r.secret_fd = -1;
}

void kill_job(Running& r) {
    kill(r.pid, SIGKILL);
    kill(-r.pid, SIGKILL);
    kill_descendants(r.pid, {});
}

// What the child's own processes sent: small, and whole once the keeper
// has ended.
void read_status(Running& r) {
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(r.status_fd, buffer, sizeof buffer);
        if (n > 0 && r.status.size() < 65536) {
            r.status.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return;
    }
}

IsolatedResult finish(Running& r, int status, bool reaped, unsigned timeout_seconds) {
    // Whatever the child left behind goes with it.
    kill(-r.pid, SIGKILL);
    if (r.fd >= 0) {
        drain(r);
        close(r.fd);
        r.fd = -1;
    }
    if (r.secret_fd >= 0) {
        close(r.secret_fd);
        r.secret_fd = -1;
    }
    read_status(r);
    close(r.status_fd);
    r.status_fd = -1;
    close_output(r.out);
    close_output(r.err);
    // The keeper ends as the stub does; the stub sent how the loader, the
    // process the work ran in, ended.
    const size_t at = r.status.rfind("status ");
    int loader = status;
    bool keeper_clean = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (keeper_clean && at != std::string::npos && (at == 0 || r.status[at - 1] == '\n')) {
        loader = std::atoi(r.status.c_str() + at + 7);
    } else {
        keeper_clean = false;
    }
    const int ended = keeper_clean ? loader : status;
    const bool clean = keeper_clean && WIFEXITED(loader) && WEXITSTATUS(loader) == 0;
    std::string how = ending(ended);
    std::string during;
    double own_seconds = -1;
    if (r.board) {
        // What the child noted, read now that it has ended; its own time
        // only when it stands within the time the parent saw it take.
        const contract::CaseBoard board = *r.board;
        drop_board(r.board);
        if (const std::string cause = contract::crash_cause(board); !cause.empty() && WIFSIGNALED(ended)) {
            how += " (" + cause + ")";
        }
        during = contract::describe_case(board);
        own_seconds = static_cast<double>(board.run_nanoseconds) / 1e9;
    }
    IsolatedResult result = judge_child(r.bytes, r.secret, r.timed_out, clean, how, timeout_seconds);
    if (r.flooded) {
        result.reported = false;
        result.output.clear();
        result.why = flooded_reason();
    }
    // The stub ended the check's processes for their size.
    if (const size_t memory = r.status.rfind("memory ");
        memory != std::string::npos && (memory == 0 || r.status[memory - 1] == '\n')) {
        const uint64_t used = std::strtoull(r.status.c_str() + memory + 7, nullptr, 10);
        result.reported = false;
        result.output.clear();
        result.why = "used more than " + std::to_string(kMostResidentBytes >> 20) + " MiB of memory (" +
                     std::to_string(used >> 20) + " MiB resident when it was ended)";
    }
    result.containment = parse_containment(r.status);
    const double wall = std::chrono::duration<double>(Clock::now() - r.start).count();
    result.seconds = result.reported && own_seconds > 0 && own_seconds <= wall ? own_seconds : wall;
    result.why = with_case(result.why, during);
    result.written = written_to(r.out, "standard output") + written_to(r.err, "standard error");
    return result;
}

// Which slot of the signal handler's table of groups each running child
// has.
class GroupSlots {
public:
    GroupSlots(unsigned parallel, size_t jobs) : slot_of_(jobs, 0) {
        for (size_t i = parallel; i-- > 0;) {
            free_.push_back(i);
        }
    }

    void take(size_t job, pid_t group) {
        slot_of_[job] = free_.back();
        free_.pop_back();
        EndingSignals::set_group(slot_of_[job], group);
    }

    void give_back(size_t job) {
        EndingSignals::set_group(slot_of_[job], 0);
        free_.push_back(slot_of_[job]);
    }

private:
    std::vector<size_t> free_;
    std::vector<size_t> slot_of_;
};

// Until one of the children's pipes has something, or a tick has passed.
void wait_for_output(const std::vector<Running>& running) {
    std::vector<pollfd> fds;
    for (const Running& r : running) {
        for (const int fd : {r.fd, r.out.fd, r.err.fd}) {
            if (fd >= 0) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
    }
    poll(fds.data(), fds.size(), kTickMilliseconds);
}

// One look at a running child: what it sent is read, its secret sent when
// due, and it is ended once it floods its channel or runs out of time.
// True once it has ended, or has been given up on, with its wait status
// and whether it was reaped.
bool look_at(Running& r, std::chrono::seconds limit, int* status, bool* reaped) {
    if (r.fd >= 0 && !drain(r)) {
        close(r.fd);
        r.fd = -1;
    }
    drain_output(r.out);
    drain_output(r.err);
    if (r.flooded && !r.timed_out && r.killed == Clock::time_point{}) {
        // No more is read: the child ends now, as on a time-out.
        r.killed = Clock::now();
        kill_job(r);
    }
    send_secret_when_due(r);
    const pid_t waited = waitpid(r.pid, status, WNOHANG);
    const auto now = Clock::now();
    if (waited == 0 && !r.timed_out && now - r.start >= limit) {
        r.timed_out = true;
        r.killed = now;
        kill_job(r);
    }
    const bool given_up = waited == 0 && (r.timed_out || r.flooded) && now - r.killed >= kReapGrace;
    if (given_up) {
        kill_job(r);
    }
    if ((waited == 0 && !given_up) || (waited < 0 && errno == EINTR)) {
        return false;
    }
    *reaped = waited == r.pid;
    return true;
}

// What a child that has ended left behind has come to this process:
// everything below it but the running children goes.
void end_what_was_left(const std::vector<Running>& running) {
    std::vector<pid_t> keep;
    for (const Running& other : running) {
        keep.push_back(other.pid);
    }
    kill_descendants(getpid(), keep);
}

}  // namespace

unsigned available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void run_isolated(std::span<const IsolatedJob> jobs, unsigned parallel, unsigned timeout_seconds,
                  const std::function<void(size_t, IsolatedResult)>& done) {
    parallel = std::clamp(parallel, 1u, kMostRunning);
    const auto limit = std::chrono::seconds(timeout_seconds);
    const EndingSignals ending;
    // What a check starts and leaves behind, in a session of its own or
    // not, comes to this process when its parent ends, so it can be ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    sandbox::make_undumpable();
    GroupSlots slots(parallel, jobs.size());
    std::vector<Running> running;
    // Room for every child up front: a child is a copy of this process,
    // and a buffer the vector had just given up for a larger one would be
    // a leak in every child forked after it, under a leak checker.
    running.reserve(parallel);
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (running.size() < parallel && next < jobs.size()) {
            running.push_back(start(jobs[next], next));
            slots.take(next, running.back().pid);
            ++next;
        }
        wait_for_output(running);
        for (size_t i = 0; i < running.size();) {
            int status = 0;
            bool reaped = false;
            if (!look_at(running[i], limit, &status, &reaped)) {
                ++i;
                continue;
            }
            Running ended = std::move(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            IsolatedResult result = finish(ended, status, reaped, timeout_seconds);
            slots.give_back(ended.index);
            end_what_was_left(running);
            done(ended.index, std::move(result));
        }
    }
    kill_descendants(getpid(), {});
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace plughost
