#include "ending_signals.h"

#include <signal.h>

#include "process_reaper.h"

namespace plughost {

namespace {

// The process groups of the running children, for the signal handler.
volatile sig_atomic_t running_groups[kMostRunning];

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

}  // namespace

EndingSignals::EndingSignals() {
    struct sigaction ending {};
    ending.sa_handler = end_children_and_go;
    sigemptyset(&ending.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &ending, &before_[i]);
    }
    // A secret sent to a child that has gone must not end plughost.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &pipe_before_);
}

EndingSignals::~EndingSignals() {
    sigaction(SIGPIPE, &pipe_before_, nullptr);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &before_[i], nullptr);
    }
}

void EndingSignals::set_group(size_t slot, pid_t group) { running_groups[slot] = group; }

void take_default_ending_signals() {
    for (const int sig : EndingSignals::kSignals) {
        signal(sig, SIG_DFL);
    }
    signal(SIGPIPE, SIG_DFL);
}

}  // namespace plughost
