/*
 * Runs one access through the contract model: control-register accesses get no host to call, while
 * others are translated through a per-access view of the host.
 */
#include "reference_mmu.h"

#include <ez80-plugins/pagewarden.h>

namespace fuzz {

namespace {

// The slots bound when the access began, for the whole access.
class BoundSlots final : public contract::ModelHost {
public:
    BoundSlots(FuzzHost& host, Slot bus, Slot fault) : host_(host), bus_(bus), fault_(fault) {}

    bool bus_bound() const override { return bus_ != Slot::None; }
    bool fault_bound() const override { return fault_ != Slot::None; }
    uint32_t bus(uint32_t address, uint32_t data, uint32_t flags) override {
        return host_.bus(bus_, address, data, flags);
    }
    // The host's return value is dropped here, so the model is never handed it.
    void fault(uint32_t address) override { host_.fault(fault_, address); }

private:
    FuzzHost& host_;
    // Copies, not references: a bind() from inside a callback overwrites ReferenceMmu's slots
    // while this access is still running.
    const Slot bus_, fault_;
};

}  // namespace

uint32_t ReferenceMmu::access(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        return model.control(address, data, flags);
    }
    BoundSlots bound(host, bus, fault);
    return model.translate(bound, address, data, flags);
}

}  // namespace fuzz
