// Watches the system calls a plug-in makes during its calls.  A plug-in
// has no input or output of its own, starts no threads and keeps no
// timers, so inside its calls it has no reason to enter the kernel at all;
// what it asks for there is recorded by name.  The calls go on as asked:
// the watch changes nothing the library does (keeping what it does from
// leaving the check's process is the sandbox's affair).
//
// The watch is a seccomp filter on the calling thread (libseccomp): every
// system call but a short list that the C library, the sanitizers and the
// allocator make unasked (futex, memory mapping, the signal mask on a
// jump, the clock, exit) goes to a supervisor thread of this process as a
// user notification.  The supervisor asks whether the calling thread is
// inside a plug-in's export at that moment (allocation_watch.h's flag, set
// by run_check's wrappers and lowered in the host's callbacks): if so the
// call is recorded.  Every call made by a thread or process the plug-in
// started is the plug-in's.  The supervisor allocates nothing once the
// watch is set: the thread it holds may hold the allocator's locks.  A filter cannot be removed, so the watch is set
// only in a process that runs one check (check_process.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace contract {

enum class SyscallKind {
    // Files, output, sockets, anything else of the system's.
    Io,
    // A thread or process started, a timer set, signal handling changed
    // or a signal sent.
    ThreadsTimersSignals,
};

struct SeenSyscall {
    std::string name;  // "write", "clone3"; "system call 451" when unknown
    SyscallKind kind = SyscallKind::Io;
    uint64_t count = 0;
};

// Empty when the watch can be set here, otherwise why it cannot.
std::string syscall_watch_unavailable();

// Its reason outside a check's own process (enter_check_process), which
// the host that runs the checks may follow with how it gives each one.
inline constexpr std::string_view kSyscallWatchNeedsCheckProcess =
    "the system-call watch (a seccomp filter, which cannot be removed) is set only in a check's own process";

// Sets the watch on the calling thread for the rest of the process: empty
// when it is set, otherwise why not, as above.
std::string start_syscall_watch();

// The system calls recorded so far, in the order each was first made.
std::vector<SeenSyscall> seen_syscalls();

}  // namespace contract
