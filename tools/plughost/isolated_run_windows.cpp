// Windows has no fork, so the work runs in this process.  The fault trap
// turns a crash inside it (an access violation, an illegal instruction in
// the library under test) into a failed check, as a crashed child is on
// POSIX; a library that hangs is not interrupted on Windows, so the time
// limit does not apply here.
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "fault_trap.h"
#include "isolated_run.h"

namespace plughost {

IsolatedResult run_isolated(const std::function<std::string()>& work, unsigned /*timeout_seconds*/) {
    std::string out;
    const hostkit::FaultReport fault = hostkit::run_catching_faults([&] {
        try {
            out = work();
        } catch (const std::exception& e) {
            out = std::string("the check itself failed: ") + e.what();
        }
    });
    IsolatedResult result;
    if (fault.faulted) {
        char address[32];
        std::snprintf(address, sizeof address, "0x%" PRIxPTR, fault.address);
        result.why = std::string("crashed (") + fault.kind + " at " + address + ")";
        return result;
    }
    result.finished = true;
    result.output = std::move(out);
    return result;
}

}  // namespace plughost
