#include "isolated_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "contract/case_note.h"
#include "contract/check_process.h"
#include "hostkit/fault_trap.h"
#include "sandbox_linux.h"
#include "tools/plughost/cli/failure.h"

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

// Where the loader keeps its two pipes once every other descriptor is gone,
// and where it has the status pipe until just before the library loads.
constexpr int kReportFd = 3;
constexpr int kSecretFd = 4;
constexpr int kStatusFd = 5;

constexpr size_t kSecretBytes = 32;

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

contract::CaseBoard* child_board = nullptr;

// The child's crash handler: it notes on the board what the fault was (a
// call through a null function pointer is named as such) and lets the
// signal end the process as it would have, so the parent still sees the
// signal.  Only stores and system calls.
extern "C" void note_crash(int sig, siginfo_t* info, void* context) {
    if (contract::CaseBoard* board = child_board) {
        const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
        const hostkit::FaultContext c = hostkit::fault_context(context, address);
        board->crash_signal = static_cast<uint32_t>(sig);
        board->crash_address = address;
        board->null_call = c.access == hostkit::FaultAccess::Execute && address < 4096 ? 1 : 0;
    }
    // SA_RESETHAND made the default action current: a fault repeats as the
    // handler returns, and a raised signal stays pending until then.
    raise(sig);
}

void watch_for_crashes() {
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = note_crash;
    action.sa_flags = static_cast<int>(SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

// The process groups of the running children, for the signal handler: a
// child's group is not the terminal's, so an interrupt reaches only the
// parent, which must end them before it goes.
constexpr size_t kMostRunning = 1024;
volatile sig_atomic_t running_groups[kMostRunning];
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The parent and state of process pid, read with nothing but system calls
// (a signal handler may use no more); false when it is gone.  A zombie
// whose other threads still run (its first thread ended alone) is given
// the state 'R': it is alive, and a kill of its pid ends them.
bool read_stat_raw(const char* pid, pid_t* parent, char* state) {
    char path[64] = "/proc/";
    size_t at = 6;
    for (const char* c = pid; *c && at < sizeof path - 6; ++c) {
        path[at++] = *c;
    }
    for (const char* c = "/stat"; *c; ++c) {
        path[at++] = *c;
    }
    path[at] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    // The name, in parentheses, may hold anything: "state ppid" follow it.
    ssize_t close_at = n - 1;
    while (close_at >= 0 && text[close_at] != ')') {
        --close_at;
    }
    if (close_at < 0 || close_at + 4 >= n) {
        return false;
    }
    *state = text[close_at + 2];
    pid_t ppid = 0;
    for (ssize_t i = close_at + 4; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        ppid = ppid * 10 + (text[i] - '0');
    }
    *parent = ppid;
    if (*state == 'Z') {
        // num_threads is the 18th field after the name, the state being
        // the first; a lone zombie counts itself alone.
        int field = 0;
        long threads = 0;
        for (ssize_t i = close_at + 2; i < n; ++i) {
            if (text[i] == ' ') {
                ++field;
            } else if (field == 17 && text[i] >= '0' && text[i] <= '9') {
                threads = threads * 10 + (text[i] - '0');
            }
        }
        if (threads > 1) {
            *state = 'R';
        }
    }
    return true;
}

// Kills every live child of this process, again and again while there are
// any: the children of those killed come to it as their subreaper.  Only
// system calls, for the signal handler.
void kill_children_raw() {
    const pid_t self = getpid();
    // Done after two looks in a row find none alive: a child that is ending
    // hands its own children over only as it ends.
    int quiet = 0;
    for (int round = 0; round < 100 && quiet < 2; ++round) {
        const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            return;
        }
        bool alive = false;
        alignas(dirent64) char buffer[8192];
        for (;;) {
            const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                pid_t pid = 0;
                bool digits = entry->d_name[0] != 0;
                for (const char* c = entry->d_name; *c && digits; ++c) {
                    digits = *c >= '0' && *c <= '9';
                    pid = pid * 10 + (*c - '0');
                }
                pid_t parent = 0;
                char state = 0;
                if (digits && read_stat_raw(entry->d_name, &parent, &state) && parent == self && state != 'Z') {
                    kill(pid, SIGKILL);
                    alive = true;
                }
            }
        }
        close(dir);
        quiet = alive ? 0 : quiet + 1;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

extern "C" void end_children_and_go(int sig) {
    for (size_t i = 0; i < kMostRunning; ++i) {
        if (running_groups[i] > 0) {
            kill(static_cast<pid_t>(running_groups[i]), SIGKILL);
            kill(-static_cast<pid_t>(running_groups[i]), SIGKILL);
        }
    }
    // What the checks left behind, in sessions of their own, has come to
    // this process as their subreaper.
    kill_children_raw();
    signal(sig, SIG_DFL);
    raise(sig);
}

struct ProcessState {
    pid_t parent = 0;
    bool zombie = false;
};

// The parent of every process this user can see, and whether it has ended.
std::map<pid_t, ProcessState> parents() {
    std::map<pid_t, ProcessState> parent_of;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return parent_of;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        pid_t ppid = 0;
        char state = 0;
        if (read_stat_raw(entry->d_name, &ppid, &state)) {
            parent_of[pid] = {ppid, state == 'Z'};
        }
    }
    closedir(proc);
    return parent_of;
}

// Kills every descendant of root but those in keep, until a look finds none
// left: a process may fork between one look and the kill.  Those that were
// left to this process (it is their subreaper) are reaped.
void kill_descendants(pid_t root, const std::vector<pid_t>& keep) {
    for (int round = 0; round < 20; ++round) {
        const std::map<pid_t, ProcessState> parent_of = parents();
        std::vector<pid_t> below{root};
        bool alive = false;
        while (!below.empty()) {
            const pid_t p = below.back();
            below.pop_back();
            for (const auto& [pid, state] : parent_of) {
                if (state.parent != p || std::find(keep.begin(), keep.end(), pid) != keep.end()) {
                    continue;
                }
                below.push_back(pid);
                if (!state.zombie) {
                    kill(pid, SIGKILL);
                    alive = true;
                } else if (p == getpid()) {
                    waitpid(pid, nullptr, WNOHANG);
                }
            }
        }
        if (!alive) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Every descriptor from `from` up closed: the parent's copies of other
// children's pipes among them, so that no library can read or write the
// reports of checks it is not part of.
void close_from(int from) {
#if defined(SYS_close_range)
    if (syscall(SYS_close_range, static_cast<unsigned>(from), ~0u, 0u) == 0) {
        return;
    }
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = from; fd < (most > 0 ? std::min(most, 1L << 16) : 1024); ++fd) {
        close(static_cast<int>(fd));
    }
}

void send_parts(int fd, const std::vector<ContainmentPart>& parts) {
    std::string lines;
    for (const ContainmentPart& p : parts) {
        lines += containment_line(p);
    }
    write_all(fd, lines);
}

// Ties this process to its parent's life: if the parent goes, however it
// goes, so does this one.  The parent may have gone before this took hold,
// which still_there tells.
template <typename StillThere>
void die_with_parent(StillThere still_there) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!still_there()) {
        _exit(3);
    }
}

// The loader: the process that loads the library, PID 2 of its namespace
// where there is one.  Its two pipes at fixed places, then nothing else
// open, no capabilities and the escape filter, and only then the work.
[[noreturn]] void loader_main(const IsolatedJob& job, int report_fd, int secret_fd, int status_fd, pid_t stub,
                              contract::CaseBoard* board) {
    die_with_parent([stub] { return getppid() == stub; });
    for (const int sig : kEndingSignals) {
        signal(sig, SIG_DFL);
    }
    signal(SIGPIPE, SIG_DFL);
    const int report = fcntl(report_fd, F_DUPFD, 10);
    const int secret = fcntl(secret_fd, F_DUPFD, 10);
    const int status = fcntl(status_fd, F_DUPFD, 10);
    if (report < 0 || secret < 0 || status < 0 || dup2(report, kReportFd) < 0 || dup2(secret, kSecretFd) < 0 ||
        dup2(status, kStatusFd) < 0) {
        _exit(3);
    }
    close_from(kStatusFd + 1);
    send_parts(kStatusFd, sandbox::confine_loader());
    // The status pipe goes before the library comes: what the loader's
    // processes send on it cannot be the library's.
    close_from(kStatusFd);
    // What a library prints goes to standard error: standard output is the
    // parent's, and may be a JSON document.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    child_board = board;
    contract::use_case_board(board);
    if (board) {
        watch_for_crashes();
    }
    // One check and then the end: watches that cannot be undone may be set.
    contract::enter_check_process();
    std::string text;
    const Clock::time_point began = Clock::now();
    try {
        text = job.work();
    } catch (const std::exception& e) {
        text = std::string("the check itself failed: ") + e.what();
    }
    if (board) {
        board->run_nanoseconds =
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count());
    }
    contract::use_case_board(nullptr);
    if (!write_all(kReportFd, frame_report(text))) {
        _exit(3);
    }
    // The secret comes only now that the report is whole, and the answer
    // proves that this code, not the library, sent it.
    std::string got;
    char buffer[2 * kSecretBytes + 1];
    while (got.size() < 2 * kSecretBytes) {
        const ssize_t n = read(kSecretFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    if (!write_all(kReportFd, secret_answer(got))) {
        _exit(3);
    }
    // _exit: the child must not run the parent's exit handlers, the
    // library's destructors included, or flush its copies of the parent's
    // buffers.
    _exit(0);
}

// The stub: PID 1 of the check's namespace, plughost's code alone.  It dies
// with the keeper, reaps whatever is left to it, and sends how the loader
// ended; its own end ends every process of the namespace.
[[noreturn]] void stub_main(const IsolatedJob& job, int report_fd, int secret_fd, int status_fd, int keeper_alive,
                            const sandbox::Namespaces& namespaces, contract::CaseBoard* board) {
    die_with_parent([keeper_alive] {
        pollfd alive{keeper_alive, POLLIN, 0};
        return poll(&alive, 1, 0) == 0;  // the keeper holds the other end: a hang-up means it is gone
    });
    close(keeper_alive);
    send_parts(status_fd, {namespaces.pid ? sandbox::mount_own_proc(namespaces.mount)
                                          : ContainmentPart{sandbox::kMountNamespace, "no PID namespace to show"}});
    const pid_t self = getpid();
    const pid_t loader = fork();
    if (loader < 0) {
        _exit(3);
    }
    if (loader == 0) {
        loader_main(job, report_fd, secret_fd, status_fd, self, board);
    }
    close(report_fd);
    close(secret_fd);
    int status = 0;
    for (;;) {
        int got = 0;
        const pid_t ended = waitpid(-1, &got, 0);
        if (ended == loader) {
            status = got;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            _exit(3);
        }
    }
    write_all(status_fd, "status " + std::to_string(status) + "\n");
    _exit(0);
}

// The keeper: the child plughost forks.  It enters the namespaces, starts
// the stub and waits for it; killing it (a time-out) takes the stub with
// it, by the stub's death signal, and the stub the whole namespace.
[[noreturn]] void child_main(const IsolatedJob& job, int report_fd, int secret_fd, int status_fd, pid_t parent,
                             contract::CaseBoard* board) {
    die_with_parent([parent] { return getppid() == parent; });
    for (const int sig : kEndingSignals) {
        signal(sig, SIG_DFL);
    }
    signal(SIGPIPE, SIG_DFL);
    // Its own process group, so that a time-out ends whatever it started
    // where there is no PID namespace to end it.
    setpgid(0, 0);
    const sandbox::Namespaces namespaces = sandbox::enter_namespaces();
    send_parts(status_fd, namespaces.parts);
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0) {
        _exit(3);
    }
    const pid_t stub = fork();
    if (stub < 0) {
        _exit(3);
    }
    if (stub == 0) {
        close(alive[1]);
        stub_main(job, report_fd, secret_fd, status_fd, alive[0], namespaces, board);
    }
    close(alive[0]);
    close(report_fd);
    close(secret_fd);
    close(status_fd);
    int status = 0;
    while (waitpid(stub, &status, 0) < 0) {
        if (errno != EINTR) {
            _exit(3);
        }
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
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
    int report[2] = {-1, -1};
    int secret[2] = {-1, -1};
    int status[2] = {-1, -1};
    const auto close_all = [&] {
        for (const int fd : {report[0], report[1], secret[0], secret[1], status[0], status[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(secret, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
        const int error = errno;
        close_all();
        throw Failure(std::string("plughost: cannot make a pipe: ") + std::strerror(error));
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
        throw Failure(std::string("plughost: cannot start a process: ") + std::strerror(error));
    }
    if (pid == 0) {
        child_main(job, report[1], secret[0], status[1], parent, board);
    }
    // Both sides set the group, so it exists whichever runs first.
    setpgid(pid, pid);
    close(report[1]);
    close(secret[0]);
    close(status[1]);
    fcntl(report[0], F_SETFL, fcntl(report[0], F_GETFL) | O_NONBLOCK);
    fcntl(secret[1], F_SETFL, fcntl(secret[1], F_GETFL) | O_NONBLOCK);
    fcntl(status[0], F_SETFL, fcntl(status[0], F_GETFL) | O_NONBLOCK);
    Running r;
    r.index = index;
    r.pid = pid;
    r.fd = report[0];
    r.secret_fd = secret[1];
    r.status_fd = status[0];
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

// Once the report is whole the child gets its secret, once.
void send_secret_when_due(Running& r) {
    std::string text;
    if (r.secret_fd < 0 || !parse_report(r.bytes, {}, &text)) {
        return;
    }
    r.secret = new_secret();
    // Far below a pipe's capacity, so it goes in one write; a child that is
    // gone just leaves it unread.
    (void)!write(r.secret_fd, r.secret.data(), r.secret.size());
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
    result.containment = parse_containment(r.status);
    const double wall = std::chrono::duration<double>(Clock::now() - r.start).count();
    result.seconds = result.reported && own_seconds > 0 && own_seconds <= wall ? own_seconds : wall;
    result.why = with_case(result.why, during);
    return result;
}

}  // namespace

// Children are forked here; plughost is never started again as one.
void enter_child_mode(const std::string&) {}

void write_report(const std::string& text) {
    const std::string framed = frame_report(text);
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
}

std::string new_secret() {
    unsigned char bytes[kSecretBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw Failure(std::string("plughost: no random bytes for a check's secret: ") + std::strerror(errno));
        }
        got += static_cast<size_t>(n);
    }
    return secret_text(bytes);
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
    // A secret sent to a child that has gone must not end plughost.
    struct sigaction ignore {};
    struct sigaction pipe_before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &pipe_before);
    // What a check starts and leaves behind, in a session of its own or
    // not, comes to this process when its parent ends, so it can be ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    sandbox::make_undumpable();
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
            if (r.flooded && !r.timed_out && r.killed == Clock::time_point{}) {
                // No more is read: the child ends now, as on a time-out.
                r.killed = Clock::now();
                kill_job(r);
            }
            send_secret_when_due(r);
            int status = 0;
            const pid_t waited = waitpid(r.pid, &status, WNOHANG);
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
                ++i;
                continue;
            }
            Running ended = std::move(r);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            IsolatedResult result = finish(ended, status, waited == ended.pid, timeout_seconds);
            running_groups[slot_of[ended.index]] = 0;
            free_slots.push_back(slot_of[ended.index]);
            // What the ended child left behind has come to this process:
            // everything below it but the running children goes.
            std::vector<pid_t> keep;
            for (const Running& other : running) {
                keep.push_back(other.pid);
            }
            kill_descendants(getpid(), keep);
            done(ended.index, std::move(result));
        }
    }
    kill_descendants(getpid(), {});
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    sigaction(SIGPIPE, &pipe_before, nullptr);
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &before[i], nullptr);
    }
}

}  // namespace plughost
