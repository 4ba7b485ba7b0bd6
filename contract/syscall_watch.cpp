#include "syscall_watch.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "allocation_watch.h"
#include "check_process.h"
#include "under_valgrind.h"

#if defined(__linux__) && defined(CONTRACT_HAVE_SECCOMP)
#include <seccomp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#endif

namespace contract {

#if defined(__linux__) && defined(CONTRACT_HAVE_SECCOMP)

namespace {

// What the C library, the allocator and the sanitizers' runtimes do on a
// thread without being asked: locks, memory, the signal mask that a
// siglongjmp puts back, the clock, the end of the process.  These are not
// watched; a plug-in's locks and memory are beyond a system-call watch.
constexpr const char* kUnwatched[] = {
    "futex",
    "futex_time64",
    "mmap",
    "mmap2",
    "munmap",
    "mprotect",
    "madvise",
    "mremap",
    "brk",
    "rt_sigprocmask",
    "rt_sigreturn",
    "sigreturn",
    "sched_yield",
    "getpid",
    "gettid",
    "clock_gettime",
    "clock_gettime64",
    "gettimeofday",
    "time",
    "exit",
    "exit_group",
    "restart_syscall",
    "nanosleep",
    "clock_nanosleep",
    "clock_nanosleep_time64",
    "set_robust_list",
    "rseq",
};

// Calls that start threads or processes, set timers or touch signals.
constexpr const char* kThreadsTimersSignals[] = {
    "clone",
    "clone3",
    "fork",
    "vfork",
    "execve",
    "execveat",
    "setitimer",
    "alarm",
    "timer_create",
    "timer_settime",
    "timer_settime64",
    "timerfd_create",
    "timerfd_settime",
    "timerfd_settime64",
    "rt_sigaction",
    "sigaction",
    "signal",
    "sigaltstack",
    "signalfd",
    "signalfd4",
    "kill",
    "tkill",
    "tgkill",
    "rt_sigqueueinfo",
    "rt_tgsigqueueinfo",
    "pidfd_send_signal",
    "unshare",
    "setns",
    // A thread's placement: what starting one may ask for.
    "sched_getaffinity",
    "sched_setaffinity",
    "sched_setscheduler",
    "sched_setparam",
};

std::mutex state;
std::condition_variable fd_ready;
bool fd_known = false;
bool supervisor_ready = false;
bool supervisor_allocated = false;
int notify_fd = -1;
std::atomic<bool> started{false};
pid_t watched_thread = 0;
const std::atomic<bool>* watched_inside = nullptr;

// What the supervisor records, by number: it must not allocate, as the
// thread it stopped may hold the allocator's locks (glibc's fork takes
// them all).  Names are looked up when asked for.
struct Raw {
    uint32_t arch = 0;
    int number = 0;
    uint64_t count = 0;
};
constexpr size_t kMostKinds = 64;
std::array<Raw, kMostKinds> raw;
size_t raw_kinds = 0;
uint64_t raw_others = 0;

SyscallKind kind_of(const std::string& name) {
    for (const char* n : kThreadsTimersSignals) {
        if (name == n) {
            return SyscallKind::ThreadsTimersSignals;
        }
    }
    return SyscallKind::Io;
}

void record(uint32_t arch, int number) {
    const std::lock_guard<std::mutex> lock(state);
    for (size_t i = 0; i < raw_kinds; ++i) {
        if (raw[i].arch == arch && raw[i].number == number) {
            ++raw[i].count;
            return;
        }
    }
    if (raw_kinds == kMostKinds) {
        ++raw_others;
        return;
    }
    raw[raw_kinds++] = {arch, number, 1};
}

// The supervisor: started before the filter, so that it is not under it.
// It allocates all it needs before the watched thread goes on: later, the
// thread it stops may hold the allocator's locks.
void supervise() {
    seccomp_notif* request = nullptr;
    seccomp_notif_resp* response = nullptr;
    const bool allocated = seccomp_notify_alloc(&request, &response) == 0;
    int fd = -1;
    {
        std::unique_lock<std::mutex> lock(state);
        supervisor_ready = true;
        supervisor_allocated = allocated;
        fd_ready.notify_all();
        fd_ready.wait(lock, [] { return fd_known; });
        fd = notify_fd;
    }
    if (fd < 0 || !allocated) {
        return;
    }
    for (;;) {
        std::memset(request, 0, sizeof *request);
        const int got = seccomp_notify_receive(fd, request);
        if (got == -EBADF) {
            return;
        }
        if (got != 0) {
            continue;  // interrupted, or the caller went away
        }
        // A thread the plug-in started makes its calls for the plug-in.
        const bool plugin =
            static_cast<pid_t>(request->pid) != watched_thread || watched_inside->load(std::memory_order_relaxed);
        if (plugin) {
            record(request->data.arch, request->data.nr);
        }
        // Every call goes on as asked: the watch sees, and changes nothing
        // the library does, so it fails here as it would anywhere else.
        std::memset(response, 0, sizeof *response);
        response->id = request->id;
        response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        seccomp_notify_respond(fd, response);
    }
}

// A call that goes through as asked needs Linux 5.5.
bool kernel_continues_calls() {
    utsname name{};
    if (uname(&name) != 0) {
        return false;
    }
    int major = 0, minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) {
        return false;
    }
    return major > 5 || (major == 5 && minor >= 5);
}

}  // namespace

std::string syscall_watch_unavailable() {
    if (under_valgrind()) {
        return "under Valgrind the checker's own system calls run on the checked thread";
    }
    if (!in_check_process()) {
        return std::string(kSyscallWatchNeedsCheckProcess);
    }
    if (seccomp_api_get() < 5 || !kernel_continues_calls()) {
        return "this kernel has no seccomp user notification that lets a call go on (Linux 5.5)";
    }
    return {};
}

std::string start_syscall_watch() {
    if (std::string why = syscall_watch_unavailable(); !why.empty()) {
        return why;
    }
    if (started) {
        return {};
    }
    watched_thread = gettid();
    watched_inside = inside_plugin_flag();
    std::thread(supervise).detach();
    {
        std::unique_lock<std::mutex> lock(state);
        fd_ready.wait(lock, [] { return supervisor_ready; });
    }
    bool allocated = false;
    {
        const std::lock_guard<std::mutex> lock(state);
        allocated = supervisor_allocated;
    }
    const auto give_fd = [](int fd) {
        const std::lock_guard<std::mutex> lock(state);
        notify_fd = fd;
        fd_known = true;
        fd_ready.notify_all();
    };
    scmp_filter_ctx filter = allocated ? seccomp_init(SCMP_ACT_NOTIFY) : nullptr;
    if (!filter) {
        give_fd(-1);
        return "libseccomp cannot make a filter";
    }
    for (const char* name : kUnwatched) {
        const int number = seccomp_syscall_resolve_name(name);
        if (number != __NR_SCMP_ERROR && number >= 0) {
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0);
        }
    }
    if (const int rc = seccomp_load(filter); rc != 0) {
        seccomp_release(filter);
        give_fd(-1);
        return std::string("the kernel refused the seccomp filter: ") + std::strerror(-rc);
    }
    // The filter and its descriptor stay for the life of the process.
    give_fd(seccomp_notify_fd(filter));
    started.store(true);
    return {};
}

std::vector<SeenSyscall> seen_syscalls() {
    std::vector<SeenSyscall> seen;
    const std::lock_guard<std::mutex> lock(state);
    for (size_t i = 0; i < raw_kinds; ++i) {
        char* resolved = seccomp_syscall_resolve_num_arch(raw[i].arch, raw[i].number);
        std::string name = resolved ? resolved : "system call " + std::to_string(raw[i].number);
        std::free(resolved);
        seen.push_back({name, kind_of(name), raw[i].count});
    }
    if (raw_others) {
        seen.push_back({"others", SyscallKind::Io, raw_others});
    }
    return seen;
}

#else

std::string syscall_watch_unavailable() {
#if defined(__linux__)
    return "this build has no libseccomp, which watches system calls";
#else
    return "system calls are watched only on Linux (seccomp)";
#endif
}

std::string start_syscall_watch() { return syscall_watch_unavailable(); }

std::vector<SeenSyscall> seen_syscalls() { return {}; }

#endif

}  // namespace contract
