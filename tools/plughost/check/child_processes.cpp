#include "child_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "contract/check_process.h"
#include "ending_signals.h"
#include "hostkit/fault_trap.h"
#include "report_frame.h"
#include "report_secret.h"
#include "sandbox_linux.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

// Where the loader keeps its two pipes once every other descriptor is gone,
// and where it has the status pipe until just before the library loads.
constexpr int kReportFd = 3;
constexpr int kSecretFd = 4;
constexpr int kStatusFd = 5;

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
                              bool files_read_only, contract::CaseBoard* board) {
    die_with_parent([stub] { return getppid() == stub; });
    take_default_ending_signals();
    const int report = fcntl(report_fd, F_DUPFD, 10);
    const int secret = fcntl(secret_fd, F_DUPFD, 10);
    const int status = fcntl(status_fd, F_DUPFD, 10);
    if (report < 0 || secret < 0 || status < 0 || dup2(report, kReportFd) < 0 || dup2(secret, kSecretFd) < 0 ||
        dup2(status, kStatusFd) < 0) {
        _exit(3);
    }
    close_from(kStatusFd + 1);
    send_parts(kStatusFd, sandbox::confine_loader(files_read_only));
    // The status pipe goes before the library comes: what the loader's
    // processes send on it cannot be the library's.
    close_from(kStatusFd);
    // Standard input, output and error are already the child's own (/dev/null
    // and two pipes plughost reads, isolated_run.cpp): what a library prints
    // reaches neither plughost's terminal nor its JSON document.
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

// The resident size of pid in bytes, 0 when it cannot be read.
uint64_t resident_of(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/statm", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[128] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return 0;
    }
    // "size resident shared ...", in pages.
    char* rest = nullptr;
    std::strtoull(text, &rest, 10);
    return std::strtoull(rest, nullptr, 10) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The loader's name in /proc.  Without a /proc of the namespace's own,
// /proc numbers processes as the system outside does, not as fork() told
// the stub inside a PID namespace: the stub's one child is then found by
// the number /proc gives it, in the stub's list of children.
std::string loader_in_proc(pid_t loader) {
    const int fd = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[64] = {};
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        char* end = nullptr;
        const unsigned long long first = n > 0 ? std::strtoull(text, &end, 10) : 0;
        if (first != 0 && end != text) {
            return std::to_string(first);
        }
    }
    return std::to_string(loader);
}

// What the check's processes hold resident: with a /proc of the
// namespace's own, every process in it but this one (the stub, PID 1,
// plughost's code alone); otherwise the loader alone.
uint64_t resident_bytes(pid_t loader, bool whole_namespace) {
    if (!whole_namespace) {
        return resident_of(loader_in_proc(loader).c_str());
    }
    uint64_t total = 0;
    if (DIR* proc = opendir("/proc")) {
        for (const dirent* entry; (entry = readdir(proc)) != nullptr;) {
            if ((entry->d_name[0] >= '2' && entry->d_name[0] <= '9') ||
                (entry->d_name[0] == '1' && entry->d_name[1] != '\0')) {
                total += resident_of(entry->d_name);
            }
        }
        closedir(proc);
    }
    return total;
}

// Until the loader has ended, reaping whatever else ends: a library's
// processes come to the stub when their parents end.  Meanwhile the
// resident size of the check's processes is looked at every tick; past
// kMostResidentBytes they are ended, and the status pipe says so.
int wait_for_loader(pid_t loader, bool whole_namespace, int status_fd) {
    const int loader_fd = static_cast<int>(syscall(SYS_pidfd_open, loader, 0));
    bool ended_for_memory = false;
    for (;;) {
        int got = 0;
        const pid_t ended = waitpid(-1, &got, WNOHANG);
        if (ended == loader) {
            return got;
        }
        if (ended > 0 || (ended < 0 && errno == EINTR)) {
            continue;
        }
        if (ended < 0) {
            _exit(3);
        }
        const uint64_t used = ended_for_memory ? 0 : resident_bytes(loader, whole_namespace);
        if (used > kMostResidentBytes) {
            ended_for_memory = true;
            write_all(status_fd, "memory " + std::to_string(used) + "\n");
            // From PID 1 of the namespace, -1 is every other process in it.
            kill(whole_namespace ? -1 : loader, SIGKILL);
        }
        // The loader's end wakes this at once; a library's other processes
        // are reaped at the next tick.
        pollfd end{loader_fd, POLLIN, 0};
        if (loader_fd < 0 || poll(&end, 1, 20) < 0) {
            usleep(10000);
        }
    }
}

// RLIMIT_NPROC counts a user's processes in one user namespace: in one of
// the check's own it bounds the check's processes alone.  Outside one it
// would count every process of the user on the machine, other checks'
// included, so it is left as it is.  (The kernel does not hold root, uid 0
// outside, to it.)
void limit_processes(const sandbox::Namespaces& namespaces) {
    const bool own_user_namespace =
        std::any_of(namespaces.parts.begin(), namespaces.parts.end(),
                    [](const ContainmentPart& p) { return p.name == sandbox::kUserNamespace && p.missing.empty(); });
    if (own_user_namespace) {
        const rlimit processes{kMostProcesses, kMostProcesses};
        setrlimit(RLIMIT_NPROC, &processes);
    }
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
    const ContainmentPart own_proc = namespaces.pid
                                         ? sandbox::mount_own_proc(namespaces.mount)
                                         : ContainmentPart{sandbox::kMountNamespace, "no PID namespace to show"};
    const ContainmentPart read_only = own_proc.missing.empty()
                                          ? sandbox::make_files_read_only()
                                          : ContainmentPart{sandbox::kReadOnlyFiles, "no mount namespace"};
    send_parts(status_fd, {own_proc, read_only});
    // Unless the whole file system is read-only, the loader's filter
    // refuses file writes.
    const bool files_read_only = read_only.missing.empty();
    const pid_t self = getpid();
    const pid_t loader = fork();
    if (loader < 0) {
        _exit(3);
    }
    if (loader == 0) {
        loader_main(job, report_fd, secret_fd, status_fd, self, files_read_only, board);
    }
    close(report_fd);
    close(secret_fd);
    const int status = wait_for_loader(loader, namespaces.pid && own_proc.missing.empty(), status_fd);
    write_all(status_fd, "status " + std::to_string(status) + "\n");
    _exit(0);
}

}  // namespace

[[noreturn]] void child_main(const IsolatedJob& job, int report_fd, int secret_fd, int status_fd, pid_t parent,
                             contract::CaseBoard* board) {
    die_with_parent([parent] { return getppid() == parent; });
    take_default_ending_signals();
    // Its own process group, so that a time-out ends whatever it started
    // where there is no PID namespace to end it.
    setpgid(0, 0);
    const sandbox::Namespaces namespaces = sandbox::enter_namespaces();
    send_parts(status_fd, namespaces.parts);
    limit_processes(namespaces);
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

}  // namespace plughost
