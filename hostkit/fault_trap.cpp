#include "fault_trap.h"

#include <mutex>

#include <csetjmp>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>

#include <ucontext.h>
#include <unistd.h>
#if defined(__aarch64__)
#include <asm/sigcontext.h>
#endif
#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define HOSTKIT_HAVE_VALGRIND 1
#endif
#endif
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
    // Parameter 0 of an access violation: 0 a read, 1 a write, 8 the fetch
    // of an instruction from memory that may not run.
    FaultAccess how = FaultAccess::Unknown;
    if (access) {
        const ULONG_PTR what = record->ExceptionInformation[0];
        how = what == 0 ? FaultAccess::Read : what == 1 ? FaultAccess::Write : what == 8 ? FaultAccess::Execute : how;
    }
    last_fault = FaultReport{true, address, how, kind};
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

void on_fault(int signal, siginfo_t* info, void* context) {
    if (armed) {
        const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
        last_fault = FaultReport{true, address, fault_context(context, address).access,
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

#if !defined(_WIN32)

namespace {

// Valgrind's signal frames carry no error code of the processor's own.
// Asked with the client request, which is a no-op instruction natively
// and safe in a signal handler.
bool under_valgrind_here() {
#if defined(HOSTKIT_HAVE_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

}  // namespace

FaultContext fault_context(const void* ucontext, uintptr_t fault_address) {
    FaultContext c;
    if (!ucontext) {
        return c;
    }
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    [[maybe_unused]] uint64_t error = 0;
    [[maybe_unused]] bool have_error = false;
#if defined(__x86_64__)
    c.pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    error = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
    have_error = true;
#elif defined(__i386__)
    c.pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
    error = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
    have_error = true;
#elif defined(__aarch64__)
    c.pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    // The exception syndrome is one of the records after the registers.
    const auto* reserved = reinterpret_cast<const unsigned char*>(uc->uc_mcontext.__reserved);
    for (size_t at = 0; at + sizeof(_aarch64_ctx) <= sizeof uc->uc_mcontext.__reserved;) {
        const auto* head = reinterpret_cast<const _aarch64_ctx*>(reserved + at);
        if (head->magic == 0 || head->size == 0) {
            break;
        }
        if (head->magic == ESR_MAGIC) {
            const uint64_t esr = reinterpret_cast<const esr_context*>(head)->esr;
            const uint64_t ec = esr >> 26;
            if (ec == 0x20 || ec == 0x21) {
                c.access = FaultAccess::Execute;
            } else if (ec == 0x24 || ec == 0x25) {
                c.access = (esr >> 6) & 1 ? FaultAccess::Write : FaultAccess::Read;
            }
            break;
        }
        at += head->size;
    }
#elif defined(__arm__)
    // The fault status in error_code is left 0 by user-mode emulators,
    // which would turn every write into a read: the access stays unknown.
    c.pc = static_cast<uintptr_t>(uc->uc_mcontext.arm_pc);
#elif defined(__s390x__) || defined(__s390__)
    c.pc = static_cast<uintptr_t>(uc->uc_mcontext.psw.addr);
#endif
    if (have_error) {
        // x86: bit 1 a write, bit 4 the fetch of an instruction.
        c.access = error & 0x10 ? FaultAccess::Execute : error & 0x2 ? FaultAccess::Write : FaultAccess::Read;
    }
    if (under_valgrind_here()) {
        c.access = FaultAccess::Unknown;
    }
    if (c.pc != 0 && c.pc == fault_address) {
        c.access = FaultAccess::Execute;
    }
    if (c.pc == 0 && fault_address == 0) {
        c.access = FaultAccess::Execute;  // a jump to 0 leaves the pc there
    }
    return c;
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
