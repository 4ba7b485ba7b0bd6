#include "recording_host.h"

#include <cstdlib>

namespace hostkit {

namespace {
RecordingHost* active_host = nullptr;

RecordingHost& active() {
    if (!active_host) {
        // A plug-in called a host function after its host was gone: nothing
        // sane can be returned, and the test must not pass quietly.
        std::abort();
    }
    return *active_host;
}
}  // namespace

RecordingHost::RecordingHost(BusBehaviour b) : behaviour(b), previous_(active_host) { active_host = this; }

RecordingHost::~RecordingHost() {
    if (active_host == this) {
        active_host = previous_;
    }
}

void RecordingHost::activate() { active_host = this; }

uint32_t PAGEWARDEN_CALL RecordingHost::bus(uint32_t address, uint32_t data, uint32_t flags) {
    RecordingHost& host = active();
    host.trace.push_back(Event::bus(address, data, flags));
    uint32_t result = host.behaviour.write_result;
    if (flags & ACC_READ) {
        result = host.behaviour.read_result(host.memory.read8(address));
    } else {
        host.memory.write8(address, static_cast<uint8_t>(data));
    }
    if (host.on_bus) {
        host.on_bus();
    }
    return result;
}

uint32_t PAGEWARDEN_CALL RecordingHost::fault(uint32_t address) {
    RecordingHost& host = active();
    host.trace.push_back(Event::fault(address));
    if (host.on_fault) {
        host.on_fault(address);
    }
    return host.fault_result;
}

}  // namespace hostkit
