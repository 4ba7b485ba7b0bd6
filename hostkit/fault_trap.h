// Runs a piece of code and turns a memory fault inside it (an access to a
// guard page, say) into a report instead of the end of the process, so a
// check can say which byte a plug-in touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hostkit {

struct FaultReport {
    bool faulted = false;
    uintptr_t address = 0;  // the address the faulting access used
    // What went wrong, in words ("access violation", "illegal
    // instruction", ...); for a fault that is not a memory access, address
    // is that of the instruction.
    const char* kind = "";
};

// Calls body; if it faults (SIGSEGV or SIGBUS; on Windows, which has no
// separate crash signal for the rest, also an illegal or privileged
// instruction or an integer division by zero) the call is abandoned at the
// fault and the report says where.
// body must hold nothing that needs destroying when it is abandoned: call
// the plug-in and nothing else.  Callers on several threads take turns.
FaultReport run_catching_faults(const std::function<void()>& body);

// How finely a report's address names a faulting memory access: 1 where
// the system gives the byte; on IBM Z the hardware names only the page, so
// there the address is the start of the page that was touched.
uintptr_t fault_address_granularity();

}  // namespace hostkit
