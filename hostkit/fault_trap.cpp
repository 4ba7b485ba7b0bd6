#include "fault_trap.h"

#include <mutex>

#include <csetjmp>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

namespace hostkit {

#if defined(_WIN32)

namespace {

std::mutex installing;
thread_local jmp_buf* armed = nullptr;
thread_local FaultReport last_fault;

// A vectored handler sees an access violation before any frame-based
// handler, on the faulting thread's own stack.  The jump back out is the
// Windows form of the POSIX trap's siglongjmp: longjmp unwinds from the
// handler to the frame that armed it.
LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!armed || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // Parameter 1 is the address the access used.
    last_fault = FaultReport{true, static_cast<uintptr_t>(record->ExceptionInformation[1])};
    longjmp(*armed, 1);
}

}  // namespace

FaultReport run_catching_faults(const std::function<void()>& body) {
    const std::lock_guard<std::mutex> lock(installing);
    void* handler = AddVectoredExceptionHandler(1, on_fault);

    last_fault = FaultReport{};
    jmp_buf jump;
    if (setjmp(jump) == 0) {
        armed = &jump;
        body();
    }
    armed = nullptr;

    if (handler) {
        RemoveVectoredExceptionHandler(handler);
    }
    return last_fault;
}

#else

namespace {

std::mutex installing;
struct sigaction previous_segv, previous_bus;
thread_local sigjmp_buf* armed = nullptr;
thread_local FaultReport last_fault;

void on_fault(int signal, siginfo_t* info, void*) {
    if (armed) {
        last_fault = FaultReport{true, reinterpret_cast<uintptr_t>(info->si_addr)};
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

}  // namespace hostkit
