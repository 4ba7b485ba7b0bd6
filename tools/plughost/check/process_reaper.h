// Ending what the checks' processes leave behind, found by their parents
// in /proc: plughost is the subreaper of everything its checks start, so
// whatever a check's processes leave comes to it, and it ends them.
#pragma once

#include <sys/types.h>

#include <vector>

namespace plughost {

// Kills every live child of this process, again and again while there are
// any: the children of those killed come to it as their subreaper.  Only
// system calls, for a signal handler.
void kill_children_raw();

// Kills every descendant of root but those in keep, until a look finds none
// left: a process may fork between one look and the kill.  Those that were
// left to this process (it is their subreaper) are reaped.
void kill_descendants(pid_t root, const std::vector<pid_t>& keep);

}  // namespace plughost
