// Runs a piece of code and turns a memory fault inside it (an access to a
// guard page, say) into a report instead of the end of the process, so a
// check can say which byte a plug-in touched.
#pragma once

#include <cstdint>
#include <functional>

namespace hostkit {

struct FaultReport {
    bool faulted = false;
    uintptr_t address = 0;  // the address the faulting access used
};

// Calls body; if it faults (SIGSEGV or SIGBUS; an access violation on
// Windows) the call is abandoned at the fault and the report says where.
// body must hold nothing that needs destroying when it is abandoned: call
// the plug-in and nothing else.  Callers on several threads take turns.
FaultReport run_catching_faults(const std::function<void()>& body);

}  // namespace hostkit
