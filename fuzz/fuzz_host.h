// The host side of the pagewarden fuzzer: a physical memory, two bus
// functions and two fault functions, and actions it takes from inside its
// own callbacks (rebinding, moving dirbase, changing its memory).
//
// Two of these run every input: one behind the real plug-in, one behind the
// contract model.  Both start the same and get the same actions, so as long
// as the plug-in keeps the rules, their call lists match call by call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/sparse_memory.h"
#include "mmu_scenario.h"

namespace fuzz {

struct HostCall {
    enum class Kind : uint8_t { Bus, Fault };
    Kind kind = Kind::Bus;
    Slot fn = Slot::A;  // which of the two bus or fault functions was called
    uint32_t address = 0, data = 0, flags = 0;

    bool operator==(const HostCall&) const = default;
};

std::string describe(const std::vector<HostCall>& calls);

// What the host acts on from inside a callback: the plug-in, or the model
// standing in for it.
class MmuTarget {
public:
    virtual void bind(Slot bus, Slot fault) = 0;
    virtual uint32_t control(uint32_t address, uint32_t data, uint32_t flags) = 0;

protected:
    ~MmuTarget() = default;
};

class FuzzHost {
public:
    FuzzHost(const MmuScenario& scenario, MmuTarget& target);

    hostkit::SparseMemory memory;
    std::vector<HostCall> calls;  // of the current step

    uint32_t bus(Slot fn, uint32_t address, uint32_t data, uint32_t flags);
    uint32_t fault(Slot fn, uint32_t address);

    const BusSetup& setup(Slot fn) const { return bus_[static_cast<int>(fn)]; }

    // Actions for the next translated access; they fire after the host call
    // with their index, counted from the access's first call.
    void arm(const Action& action);
    void begin_step() { calls.clear(); }
    void end_access() { armed_.clear(); }

private:
    void act();

    BusSetup bus_[2];
    uint32_t fault_result_;
    uint32_t counter_ = 0;  // bus calls so far, for the garbage in Garbage mode
    std::vector<Action> armed_;
    MmuTarget& target_;
};

}  // namespace fuzz
