// The processes a check runs in on Linux (see sandbox_linux.h): the keeper
// plughost forks, the stub it starts as PID 1 of the check's namespace, and
// the loader, which loads the library and does the work.  The loader sends
// the report on report_fd, reads the secret from secret_fd once the report
// is whole and answers with it; the keeper, the stub and the loader send
// what they ran under, and the stub how the loader ended, on status_fd.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "contract/case_note.h"
#include "isolated_run.h"

namespace plughost {

// The most a check's processes may hold resident together before they are
// ended (RLIMIT_AS would refuse the address space the checks of large
// frame buffers reserve, so the stub watches the resident size instead).
inline constexpr uint64_t kMostResidentBytes = uint64_t{1} << 30;

// The most processes a check may have at once, where it has a user
// namespace of its own (RLIMIT_NPROC).
inline constexpr unsigned kMostProcesses = 128;

// The most descriptors a check's process may hold (RLIMIT_NOFILE).
inline constexpr unsigned kMostDescriptors = 256;

// The keeper, in the process plughost has just forked: it enters the
// namespaces, starts the stub and waits for it; killing it (a time-out)
// takes the stub with it, by the stub's death signal, and the stub the
// whole namespace.  board, shared with parent, may be null.
[[noreturn]] void child_main(const IsolatedJob& job, int report_fd, int secret_fd, int status_fd, pid_t parent,
                             contract::CaseBoard* board);

}  // namespace plughost
