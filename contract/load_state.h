// What of the process a library's load can leave behind: threads, POSIX
// and interval timers, signal handling, the alternate signal stack, open
// descriptors.  A constructor or an IFUNC resolver runs on the checking
// thread inside the loader, where its system calls cannot be told from the
// loader's own (syscall_watch.h), so what it did is judged by what it left:
// the process that loads the library takes the state just before the load
// and just after it, and the rules on threads and on I/O report the
// difference.  Only the difference counts, so what the checking machinery
// itself set up before the load (its crash handler's alternate stack, its
// ending signals, its pipes) is never the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace contract {

struct LoadState {
    size_t threads = 0;  // the entries of /proc/self/task; 0 where they cannot be counted
    bool timers_listed = false;
    std::vector<long> timers;  // the POSIX timers' ids (/proc/self/timers)
    struct Itimer {
        bool armed = false;
        int64_t interval_us = 0;
    };
    Itimer itimers[3];  // ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF
    struct Action {
        bool known = false;  // false where the C library refuses to say (its own signals)
        uintptr_t handler = 0;
        unsigned long flags = 0;
        uint64_t mask = 0;  // the first 64 signals' bits
    };
    std::vector<Action> actions;  // by signal number, 0 unused
    bool alt_stack_enabled = false;
    uintptr_t alt_stack = 0;
    size_t alt_stack_size = 0;
    bool descriptors_listed = false;
    struct Descriptor {
        int fd = -1;
        uint64_t device = 0, inode = 0;
        std::string what;  // "/tmp/x (a file)", "a socket", "a pipe"
    };
    std::vector<Descriptor> descriptors;  // by number
};

// The state of this process now; everything it cannot read is left empty
// (and said so by load_state_unseen).
LoadState load_state_now();

// Notes what the load between before and after left, for the checks of
// this process to report.
void note_left_by_load(const LoadState& before, const LoadState& after);

// What the load left that breaks the rule on threads and timers, or the
// rule on I/O, one finding a line; empty when it left nothing.
std::string left_by_load_threads_or_timers();
std::string left_by_load_io();

// What could not be compared here for the rule on threads and timers, or
// on I/O; empty when everything could.
std::string load_state_unseen_threads_or_timers();
std::string load_state_unseen_io();

}  // namespace contract
