/*
 * Answers a plug-in's bus and fault calls from the bound host's memory and settings. Each callback
 * finds its host, appends the event to the trace and has note_caller check where it came from.
 * Only then does it touch memory or run the host's hook, so a hook finds its own call already
 * recorded and counted.
 */
#include "recording_host.h"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "hex_text.h"

namespace hostkit {

namespace {
RecordingHost& bound() { return HostBinding<RecordingHost>::current(); }

// Counts a callback made on another thread than the call's, or outside
// every call, and describes the first.
void note_caller(RecordingHost& host, const Event& event) {
    ++host.callbacks;
    // Outside a call calling_thread may be left over from an earlier one, so a match counts only
    // while in_call is set.
    if (host.in_call && current_thread_number() == host.calling_thread) {
        return;
    }
    if (++host.stray_callbacks == 1) {
        host.first_stray = event.kind == Event::Kind::Fault ? "fault(" + hex32(event.address) + ")"
                                                            : "bus(" + hex32(event.address) + ", " + hex32(event.data) +
                                                                  ", " + hex32(event.flags) + ")";
        host.first_stray += !host.in_call ? " outside every call" : " on another thread than the caller's";
    }
}
}  // namespace

uint64_t current_thread_number() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#elif defined(__linux__)
    return static_cast<uint64_t>(syscall(SYS_gettid));
#else
    return std::hash<std::thread::id>{}(std::this_thread::get_id());
#endif
}

RecordingHost::RecordingHost(BusBehaviour b) : behaviour(b), bound_(*this) {}

uint32_t PAGEWARDEN_CALL RecordingHost::bus(uint32_t address, uint32_t data, uint32_t flags) {
    RecordingHost& host = bound();
    host.trace.push_back(Event::bus(address, data, flags));
    note_caller(host, host.trace.back());
    uint32_t result = host.behaviour.write_result;
    if (flags & ACC_READ) {
        // With read_noise 0xabcdef12, a stored byte 0x3e is returned as 0xabcdef3e.
        result = host.behaviour.read_result(host.memory.read8(address));
    } else {
        host.memory.write8(address, static_cast<uint8_t>(data));
    }
    // The result is already fixed, so a hook that changes memory or behaviour affects later calls
    // only.
    if (host.on_bus) {
        host.on_bus();
    }
    return result;
}

uint32_t PAGEWARDEN_CALL RecordingHost::fault(uint32_t address) {
    RecordingHost& host = bound();
    host.trace.push_back(Event::fault(address));
    note_caller(host, host.trace.back());
    if (host.on_fault) {
        host.on_fault(address);
    }
    // Read after the hook, so on_fault can still choose this call's answer.
    return host.fault_result;
}

}  // namespace hostkit
