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

// While one lives, the ending signals end every running child first.
// SIGPIPE is one of them: standard output closed by its reader (check |
// head -1) ends plughost quietly, as it would any command-line tool, and
// ends the children with it; unless plughost was started with SIGPIPE
// ignored, when a write to that pipe fails and says so.  A write to a
// child's own pipe must not end plughost: send_to_child is for those.  Its
// end puts the actions before it back.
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
    bool pipe_handled_ = false;
};

// write(2) to a pipe into a child, which may have ended: an EPIPE there is
// the child's business, so SIGPIPE is held off around the write and one it
// raised is taken back.
ssize_t send_to_child(int fd, const void* bytes, size_t size);

// In a child: the ending signals and SIGPIPE back to their default actions.
void take_default_ending_signals();

}  // namespace plughost
