// plughost interrupted while checks run: each check's processes are in a
// group of their own, not the terminal's, so an interrupt (or a kill by
// SIGTERM, SIGHUP, SIGQUIT) reaches plughost alone, which ends them all
// before it goes the way the signal would have taken it.
#pragma once

#include <sys/types.h>

#include <array>
#include <csignal>
#include <cstddef>

#include "isolated_run.h"

namespace plughost {

// While one lives, the ending signals end every running child first, and a
// write to a pipe whose reader has gone (a secret sent to a child that
// has ended) is an error rather than the end of plughost.  Its end puts the
// actions before it back.
class EndingSignals {
public:
    EndingSignals();
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // The process group of the child in slot (below kMostRunning), or 0
    // once it has ended.
    static void set_group(size_t slot, pid_t group);

    static constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

private:
    std::array<struct sigaction, kSignals.size()> before_{};
    struct sigaction pipe_before_ {};
};

// In a child: the ending signals and SIGPIPE back to their default actions.
void take_default_ending_signals();

}  // namespace plughost
