/*
 * Keeps a table of running process groups, one per slot, which a signal handler walks to kill them
 * before plughost dies of the same signal. The table is shared by the whole process, and set_group
 * must clear a slot once its child has ended, or a reused number could be killed.
 */
#include "ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "process_reaper.h"

namespace plughost {

namespace {

// The process groups of the running children, for the signal handler.
volatile sig_atomic_t running_groups[kMostRunning];

extern "C" void end_children_and_go(int sig) {
    for (size_t i = 0; i < kMostRunning; ++i) {
        if (running_groups[i] > 0) {
            // The child is also killed by pid, which works even when no group of that number
            // exists yet.
            kill(static_cast<pid_t>(running_groups[i]), SIGKILL);
            kill(-static_cast<pid_t>(running_groups[i]), SIGKILL);
        }
    }
    // What the checks left behind, in sessions of their own, has come to
    // this process as their subreaper.
    kill_children_raw();
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and takes its
    // default action on return.
    raise(sig);
}

}  // namespace

EndingSignals::EndingSignals() {
    struct sigaction ending {};
    ending.sa_handler = end_children_and_go;
    sigemptyset(&ending.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &ending, &before_[i]);
    }
    sigaction(SIGPIPE, nullptr, &pipe_before_);
    pipe_handled_ = pipe_before_.sa_handler != SIG_IGN;
    if (pipe_handled_) {
        sigaction(SIGPIPE, &ending, nullptr);
    }
}

EndingSignals::~EndingSignals() {
    if (pipe_handled_) {
        sigaction(SIGPIPE, &pipe_before_, nullptr);
    }
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &before_[i], nullptr);
    }
}

ssize_t send_to_child(int fd, const void* bytes, size_t size) {
    sigset_t pipe_only, before, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    ssize_t n = 0;
    do {
        n = write(fd, bytes, size);
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    // A SIGPIPE pending before the write is not this call's to take. One the write raised must be
    // consumed before the mask is restored, or it would run the handler; the zero timeout keeps
    // the wait from blocking.
    if (n < 0 && error == EPIPE && !was_pending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
}

void EndingSignals::set_group(size_t slot, pid_t group) { running_groups[slot] = group; }

// A forked child inherits the handler and a copy of the table, so until this runs a signal to it
// could kill the other checks.
void take_default_ending_signals() {
    for (const int sig : EndingSignals::kSignals) {
        signal(sig, SIG_DFL);
    }
    signal(SIGPIPE, SIG_DFL);
}

}  // namespace plughost
