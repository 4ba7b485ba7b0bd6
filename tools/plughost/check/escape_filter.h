// The seccomp filter of a check's child on Linux: set in the process that
// loads the library, before the library is loaded, it refuses (EPERM) the
// system calls no plug-in needs and a library uses to reach plughost or
// outlive its check.  It is a filter of refusals over an open default, as
// the container runtimes' are: what it lists is an escape, not what a
// plug-in may do, which the check itself judges.
#pragma once

#include <string>

namespace plughost {

// Sets the filter (and no_new_privs, which an unprivileged filter needs).
// Empty when it holds; otherwise why it could not be set, for the reports.
// With refuse_file_writes, where no read-only mount keeps the files check
// runs beside, it also refuses opening a file to write, creating,
// renaming, linking, unlinking and changing files.
std::string install_escape_filter(bool refuse_file_writes);

}  // namespace plughost
