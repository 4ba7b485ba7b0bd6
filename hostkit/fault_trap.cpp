#include "fault_trap.h"

#include <mutex>

#if !defined(_WIN32)
#include <csetjmp>
#include <csignal>
#endif

namespace hostkit {

#if defined(_WIN32)

FaultReport run_catching_faults(const std::function<void()>& body) {
    body();
    return {};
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
