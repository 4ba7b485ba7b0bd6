// Whether this process runs one check and then ends, as plughost check's
// children do.  Some watches cannot be undone once set (a seccomp filter
// stays for the life of the thread), so they are set only in such a
// process; the test suites and --in-process run many checks in one, and
// there those watches say they were not set.
#pragma once

namespace contract {

// Called by the child before it runs its one check.
void enter_check_process() noexcept;
bool in_check_process() noexcept;

}  // namespace contract
