#include "fault_trap.h"

#include <mutex>

#include <csetjmp>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace hostkit {

#if defined(_WIN32)

namespace {

// Per thread: the innermost trap armed on it, and the fault it caught.
thread_local jmp_buf* armed = nullptr;
thread_local FaultReport last_fault;

// A vectored handler sees an access violation before any frame-based
// handler, on the faulting thread's own stack.  The jump back out is the
// Windows form of the POSIX trap's siglongjmp: longjmp unwinds from the
// handler to the frame that armed it.
const char* crash_kind(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "access violation";
        case EXCEPTION_IN_PAGE_ERROR:
            return "page error";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "misaligned access";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "privileged instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "integer division by zero";
        default:
            return nullptr;
    }
}

LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    const char* kind = crash_kind(record->ExceptionCode);
    if (!armed || !kind) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // For a memory access, parameter 1 is the address it used.
    const bool access =
        (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2;
    const uintptr_t address = access ? static_cast<uintptr_t>(record->ExceptionInformation[1])
                                     : reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    last_fault = FaultReport{true, address, kind};
    longjmp(*armed, 1);
}

}  // namespace

// Handlers are per process but the state is per thread, so threads need no
// turns here, and a trap inside a trapped call (plughost's isolated check
// around a check that traps its own calls) catches what happens inside it.
FaultReport run_catching_faults(const std::function<void()>& body) {
    void* handler = AddVectoredExceptionHandler(1, on_fault);
    jmp_buf* const outer = armed;
    FaultReport report;
    jmp_buf jump;
    if (setjmp(jump) == 0) {
        armed = &jump;
        body();
    } else {
        report = last_fault;
    }
    armed = outer;
    if (handler) {
        RemoveVectoredExceptionHandler(handler);
    }
    return report;
}

#else

namespace {

std::mutex installing;
struct sigaction previous_segv, previous_bus;
thread_local sigjmp_buf* armed = nullptr;
thread_local FaultReport last_fault;

void on_fault(int signal, siginfo_t* info, void*) {
    if (armed) {
        last_fault = FaultReport{true, reinterpret_cast<uintptr_t>(info->si_addr),
                                 signal == SIGSEGV ? "segmentation fault" : "bus error"};
        siglongjmp(*armed, 1);
    }
    // A fault outside the trapped code, on another thread: hand it back to
    // whatever handled it before; returning repeats the access under that.
    sigaction(signal, signal == SIGSEGV ? &previous_segv : &previous_bus, nullptr);
}

}  // namespace

FaultReport run_catching_faults(const std::function<void()>& body) {
    const std::lock_guard<std::mutex> lock(installing);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_segv);
    sigaction(SIGBUS, &action, &previous_bus);

    last_fault = FaultReport{};
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) == 0) {
        armed = &jump;
        body();
    }
    armed = nullptr;

    sigaction(SIGSEGV, &previous_segv, nullptr);
    sigaction(SIGBUS, &previous_bus, nullptr);
    return last_fault;
}

#endif

uintptr_t fault_address_granularity() {
#if defined(__s390__) || defined(__s390x__)
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
#else
    return 1;
#endif
}

}  // namespace hostkit
