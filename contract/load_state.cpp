/*
 * Takes a snapshot of process-wide state (threads, timers, signal handling, open descriptors) and
 * puts the difference between two snapshots into words. load_state_now fills one LoadState without
 * changing what it looks at. note_left_by_load compares one taken before a load with one taken
 * after it and keeps the resulting texts in file-wide strings under a mutex. The functions at the
 * end hand out copies of those strings, so they have something to tell only once the comparison
 * has run.
 */
#include "load_state.h"

#include <algorithm>
#include <mutex>

#include "under_valgrind.h"

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace contract {

namespace {

// The findings of this process's one load; set once by the loading thread
// before any check reads them.
std::mutex noted_lock;
// The noted_ strings hold findings, one to a line; the unseen_ strings say what could not be
// looked at. Empty means nothing to report, which is also their state before note_left_by_load
// runs.
std::string noted_threads_or_timers, noted_io, unseen_threads_or_timers, unseen_io;

std::string plural(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A list of names, the first few of them, bounded whatever the library
// left: its paths are its own text.
std::string listed(const std::vector<std::string>& names) {
    constexpr size_t kMostNamed = 5;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kMostNamed; ++i) {
        text += (i ? ", " : "") + names[i];
    }
    // Seven names give the first five and then ", and 2 more".
    if (names.size() > kMostNamed) {
        text += ", and " + std::to_string(names.size() - kMostNamed) + " more";
    }
    return text;
}

#if defined(__linux__)

// Counts the entries of /proc/self/task, one for each thread. A live process has at least one, so
// 0 can stand for "could not be read", and note_left_by_load takes it that way.
size_t count_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        return 0;
    }
    size_t n = 0;
    for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
        n += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return n;
}

// /proc/self/timers lists the process's POSIX timers, one "ID: n" line
// each, on kernels built with checkpoint and restore; elsewhere they
// cannot be listed.
bool list_timers(std::vector<long>* ids) {
    const int fd = open("/proc/self/timers", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Tested before each read, so the text may pass this limit by less than one chunk. Timers
    // listed beyond it are left out.
    constexpr size_t kMostBytes = 1 << 16;
    std::string text;
    char chunk[4096];
    for (ssize_t got; text.size() < kMostBytes && (got = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, size_t(got));
    }
    close(fd);
    for (size_t at = 0; (at = text.find("ID: ", at)) != std::string::npos; at += 4) {
        // Counts a match only at the start of a line, so that the same letters inside another
        // field add no timer. strtol stops at the line's end: "ID: 3" gives 3.
        if (at == 0 || text[at - 1] == '\n') {
            ids->push_back(std::strtol(text.c_str() + at + 4, nullptr, 10));
        }
    }
    // note_left_by_load looks ids up by binary search, which needs them in order.
    std::sort(ids->begin(), ids->end());
    return true;
}

// Names a descriptor by the text of its /proc/self/fd link, or by its number when the link cannot
// be read. readlink writes no terminating zero, so the string is built from the length it returns.
// note_left_by_load compares the result with "a timerfd" letter for letter, so a change of wording
// here must be made there too.
std::string descriptor_kind(int fd, const struct stat& st) {
    char link[4096];
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    const std::string target = n > 0 ? std::string(link, size_t(n)) : "descriptor " + std::to_string(fd);
    if (S_ISSOCK(st.st_mode)) {
        return "a socket";
    }
    if (S_ISFIFO(st.st_mode)) {
        // An unnamed pipe's link starts with "pipe:", while a named one's is its path, which is
        // worth showing.
        return target.rfind("pipe:", 0) == 0 ? "a pipe" : target + " (a named pipe)";
    }
    if (target.rfind("anon_inode:", 0) == 0) {
        // anon_inode:[timerfd], anon_inode:[eventfd], anon_inode:inotify
        std::string name = target.substr(11);
        if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
            name = name.substr(1, name.size() - 2);
        }
        return "a " + name;
    }
    if (S_ISDIR(st.st_mode)) {
        return target + " (a folder)";
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return target + " (a device)";
    }
    return target + " (a file)";
}

bool list_descriptors(std::vector<LoadState::Descriptor>* list) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return false;
    }
    // The open directory stream has a descriptor that shows up in its own listing. It is gone
    // after closedir, so it must not count as the process's.
    const int own = dirfd(dir);
    // Valgrind keeps descriptors of its own above the limit it gives the
    // program (one for each library it reads the symbols of, say), where
    // the program cannot open any.
    rlimit limit{};
    const bool valgrinds_above = under_valgrind() && getrlimit(RLIMIT_NOFILE, &limit) == 0;
    constexpr size_t kMostDescriptors = 1 << 16;
    for (dirent* entry; list->size() < kMostDescriptors && (entry = readdir(dir)) != nullptr;) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        struct stat st {};
        if (fd == own || (valgrinds_above && rlim_t(fd) >= limit.rlim_cur) || fstat(fd, &st) != 0) {
            continue;
        }
        // Device and inode go along with the number because a number is reused after a close;
        // together they tell a file that stayed open from another opened in its place.
        list->push_back({fd, uint64_t(st.st_dev), uint64_t(st.st_ino), descriptor_kind(fd, st)});
    }
    closedir(dir);
    std::sort(list->begin(), list->end(),
              [](const LoadState::Descriptor& a, const LoadState::Descriptor& b) { return a.fd < b.fd; });
    return true;
}

// sigabbrev_np gives the name without its prefix, "INT" for SIGINT, and null for a signal it has
// no name for, such as the real-time ones. Those are named by their distance from SIGRTMIN.
std::string signal_name(int sig) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    if (const char* abbrev = sigabbrev_np(sig)) {
        return std::string("SIG") + abbrev;
    }
#endif
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    }
    return "signal " + std::to_string(sig);
}

#endif

}  // namespace

// The calls with a null new value only query. The alternate signal stack belongs to the calling
// thread, so two snapshots can be compared on it only when the same thread takes both.
LoadState load_state_now() {
    LoadState s;
#if defined(__linux__)
    s.threads = count_threads();
    s.timers_listed = list_timers(&s.timers);
    constexpr int kWhich[] = {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF};
    for (size_t i = 0; i < 3; ++i) {
        itimerval value{};
        if (getitimer(kWhich[i], &value) == 0) {
            // A disarmed timer reads as zero time left. The interval is kept in microseconds: 1 s
            // and 500000 us become 1500000.
            s.itimers[i].armed = value.it_value.tv_sec != 0 || value.it_value.tv_usec != 0;
            s.itimers[i].interval_us = int64_t(value.it_interval.tv_sec) * 1000000 + value.it_interval.tv_usec;
        }
    }
    // Indexed by signal number, hence one more than the highest; slot 0 stays unused.
    s.actions.resize(size_t(SIGRTMAX) + 1);
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) {
            continue;  // the C library's own (its cancellation signals)
        }
        LoadState::Action& a = s.actions[size_t(sig)];
        a.known = true;
        // The two handler members may share storage, and SA_SIGINFO says which of them is in use.
        a.handler = old.sa_flags & SA_SIGINFO ? reinterpret_cast<uintptr_t>(old.sa_sigaction)
                                              : reinterpret_cast<uintptr_t>(old.sa_handler);
        a.flags = static_cast<unsigned long>(old.sa_flags);
        // Signal m goes to bit m - 1, so SIGINT, 2, sets 0x2. The bound of 64 keeps the shift
        // within the 64-bit mask.
        for (int m = 1; m <= SIGRTMAX && m <= 64; ++m) {
            a.mask |= sigismember(&old.sa_mask, m) == 1 ? uint64_t(1) << (m - 1) : 0;
        }
    }
    stack_t alt{};
    if (sigaltstack(nullptr, &alt) == 0) {
        s.alt_stack_enabled = !(alt.ss_flags & SS_DISABLE);
        s.alt_stack = reinterpret_cast<uintptr_t>(alt.ss_sp);
        s.alt_stack_size = alt.ss_size;
    }
    s.descriptors_listed = list_descriptors(&s.descriptors);
#endif
    return s;
}

// Gathers everything in local lists and takes the lock only to store the texts, replacing those of
// an earlier call. A category is compared only where both snapshots could read it.
void note_left_by_load(const LoadState& before, const LoadState& after) {
    std::vector<std::string> timers_found, io_found;
    std::string timers_unseen, io_unseen;
    // Only the net growth shows: 1 thread before and 3 after is "started 2 threads", while one
    // that ended before the second snapshot leaves no trace.
    if (before.threads != 0 && after.threads > before.threads) {
        timers_found.push_back("started " + plural(after.threads - before.threads, "thread", "threads") +
                               " while loading, still running after the load (a constructor's, an IFUNC resolver's)");
    }
    if (before.timers_listed && after.timers_listed) {
        size_t created = 0;
        for (const long id : after.timers) {
            // Counts ids absent from the earlier list, so a timer that was deleted does not offset
            // a new one.
            created += std::binary_search(before.timers.begin(), before.timers.end(), id) ? 0u : 1u;
        }
        if (created) {
            timers_found.push_back("created " + plural(created, "POSIX timer", "POSIX timers") +
                                   " while loading, still there after the load (timer_create)");
        }
    } else {
        timers_unseen = "POSIX timers a load leaves cannot be listed here: this kernel has no /proc/self/timers";
    }
#if defined(__linux__)
    std::vector<std::string> armed;
    constexpr const char* kItimers[] = {"ITIMER_REAL", "ITIMER_VIRTUAL", "ITIMER_PROF"};
    for (size_t i = 0; i < 3; ++i) {
        const LoadState::Itimer &was = before.itimers[i], &is = after.itimers[i];
        // The time left is not compared, as it runs down by itself. A timer already armed before
        // counts only if its interval changed.
        if (is.armed && (!was.armed || was.interval_us != is.interval_us)) {
            armed.push_back(kItimers[i]);
        }
    }
    if (!armed.empty()) {
        timers_found.push_back(
            std::string(armed.size() == 1 ? "armed the interval timer " : "armed the interval timers ") +
            listed(armed) + " while loading, still armed after the load (setitimer, alarm)");
    }
    std::vector<std::string> changed;
    for (size_t sig = 1; sig < after.actions.size() && sig < before.actions.size(); ++sig) {
        const LoadState::Action &was = before.actions[sig], &is = after.actions[sig];
        if (!was.known || !is.known) {
            continue;
        }
        const auto ign = reinterpret_cast<uintptr_t>(SIG_IGN), dfl = reinterpret_cast<uintptr_t>(SIG_DFL);
        std::string how;
        // A new handler usually brings its own flags and mask, so these are looked at only when
        // the handler is the same; each signal is named once at most.
        if (was.handler != is.handler) {
            how = is.handler == ign ? "ignored" : is.handler == dfl ? "set back to its default" : "a handler installed";
        } else if (was.flags != is.flags || was.mask != is.mask) {
            how = "its flags or mask changed";
        } else {
            continue;
        }
        changed.push_back(signal_name(int(sig)) + " (" + how + ")");
    }
    if (!changed.empty()) {
        timers_found.push_back("changed the handling of " + plural(changed.size(), "signal", "signals") +
                               " while loading, still so after the load (sigaction, signal): " + listed(changed));
    }
    if (before.alt_stack_enabled != after.alt_stack_enabled || before.alt_stack != after.alt_stack ||
        before.alt_stack_size != after.alt_stack_size) {
        timers_found.push_back(
            after.alt_stack_enabled
                ? "set an alternate signal stack while loading, still set after the load (sigaltstack)"
                : "removed the alternate signal stack while loading (sigaltstack)");
    }
#endif
    if (before.descriptors_listed && after.descriptors_listed) {
        std::vector<std::string> left;
        size_t timerfds = 0;
        for (const LoadState::Descriptor& d : after.descriptors) {
            // All three must match: if descriptor 5 was closed and another file opened as 5, it
            // counts as left open.
            const bool was_open = std::any_of(before.descriptors.begin(), before.descriptors.end(), [&](const auto& b) {
                return b.fd == d.fd && b.device == d.device && b.inode == d.inode;
            });
            if (!was_open) {
                left.push_back(d.what);
                // A timerfd is both a descriptor and a timer, so it is reported under both
                // headings.
                timerfds += d.what == "a timerfd" ? 1u : 0u;
            }
        }
        if (!left.empty()) {
            io_found.push_back("left " + plural(left.size(), "descriptor", "descriptors") +
                               " open after its load: " + listed(left));
        }
        if (timerfds != 0) {
            timers_found.push_back("created " + plural(timerfds, "timerfd timer", "timerfd timers") +
                                   " while loading, still open after the load (timerfd_create)");
        }
    } else {
        io_unseen = "descriptors a load leaves open cannot be listed here: /proc/self/fd cannot be read";
    }
    const auto lines = [](const std::vector<std::string>& found) {
        std::string text;
        for (const std::string& f : found) {
            text += (text.empty() ? "" : "\n") + f;
        }
        return text;
    };
    // The texts are replaced together under one lock, but each getter locks for itself, so two
    // getter calls can fall on either side of a new comparison.
    const std::lock_guard<std::mutex> lock(noted_lock);
    noted_threads_or_timers = lines(timers_found);
    noted_io = lines(io_found);
    unseen_threads_or_timers = timers_unseen;
    unseen_io = io_unseen;
}

// The copy is made before the lock is released, so a later comparison cannot change what the
// caller holds.
std::string left_by_load_threads_or_timers() {
    const std::lock_guard<std::mutex> lock(noted_lock);
    return noted_threads_or_timers;
}

std::string left_by_load_io() {
    const std::lock_guard<std::mutex> lock(noted_lock);
    return noted_io;
}

// Says why timers could not be compared, so that an empty finding is not taken for proof that none
// were left.
std::string load_state_unseen_threads_or_timers() {
    const std::lock_guard<std::mutex> lock(noted_lock);
    return unseen_threads_or_timers;
}

std::string load_state_unseen_io() {
    const std::lock_guard<std::mutex> lock(noted_lock);
    return unseen_io;
}

}  // namespace contract
