#include "check_process.h"

#include <atomic>

namespace contract {

namespace {
std::atomic<bool> check_process{false};
}  // namespace

void enter_check_process() noexcept { check_process.store(true); }

bool in_check_process() noexcept { return check_process.load(); }

}  // namespace contract

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer's check at exit stops every thread with ptrace from a
// thread it starts.  In a check's process that thread's calls would wait on
// the system-call watch's supervisor it has stopped, and a sandboxed
// child's escape filter refuses ptrace.  Such a process runs one check,
// normally ends with _exit and has nothing of its own to leak (a library's
// exit() in a call, say, still ends it): the check is off there.
extern "C" int __lsan_is_turned_off() { return contract::in_check_process() ? 1 : 0; }
#endif
