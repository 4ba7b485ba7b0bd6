// What a plug-in did to its host, call by call: every bus call with its
// arguments, every fault call with its address, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

struct Event {
    enum class Kind : uint8_t { Bus, Fault };
    Kind kind = Kind::Bus;
    uint32_t address = 0;
    uint32_t data = 0;   // bus calls only
    uint32_t flags = 0;  // bus calls only

    static Event bus(uint32_t address, uint32_t data, uint32_t flags) { return {Kind::Bus, address, data, flags}; }
    static Event fault(uint32_t address) { return {Kind::Fault, address, 0, 0}; }

    bool operator==(const Event&) const = default;
};

using Trace = std::vector<Event>;

// The calls that carry a page-table entry, as a trace shows them.
inline Event read_call(uint32_t address) { return Event::bus(address, 0, 1); }
inline Event write_call(uint32_t address, uint32_t data) { return Event::bus(address, data, 0); }
// The four byte writes of entry back to `at`: +0 .. +3, byte k at +k.
void append_entry_writes(Trace& trace, uint32_t at, uint32_t entry);

// "read  0x00001002 data=0x00000000 flags=0x00000001", "fault 0x00c03456".
std::string describe(const Event& event);
std::string describe(const Trace& trace);

// Empty when the traces agree; otherwise where they part, then both traces
// side by side with that call marked.
std::string trace_difference(const Trace& expected, const Trace& actual);

}  // namespace hostkit
