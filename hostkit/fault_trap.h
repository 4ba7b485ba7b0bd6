// Runs a piece of code and turns a memory fault inside it (an access to a
// guard page, say) into a report instead of the end of the process, so a
// check can say which byte a plug-in touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hostkit {

// What the faulting access did, where the processor says so.
enum class FaultAccess { Unknown, Read, Write, Execute };

struct FaultReport {
    bool faulted = false;
    uintptr_t address = 0;  // the address the faulting access used
    // Unknown where the platform does not tell reliably (IBM Z, 32-bit
    // ARM, Valgrind's synthesized signal frames; on 64-bit ARM where the
    // signal frame carries no exception syndrome).
    FaultAccess access = FaultAccess::Unknown;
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

// For a SIGSEGV or SIGBUS handler (POSIX): what the faulting access did and
// the address of the instruction that made it (0 where unknown), from the
// handler's third argument and the fault's address.  A fetch at a null
// address (a call through a null function pointer) is an Execute.
struct FaultContext {
    FaultAccess access = FaultAccess::Unknown;
    uintptr_t pc = 0;
};
FaultContext fault_context(const void* ucontext, uintptr_t fault_address);

// How finely a report's address names a faulting memory access: 1 where
// the system gives the byte; on IBM Z the hardware names only the page, so
// there the address is the start of the page that was touched.
uintptr_t fault_address_granularity();

}  // namespace hostkit
