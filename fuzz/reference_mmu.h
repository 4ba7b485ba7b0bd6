// The contract's MMU model standing where the plug-in stands in the
// fuzzer's other host: bound to the host's functions by slot, and acted on
// from inside callbacks just as the plug-in is.
//
// An access in progress keeps calling the functions that were bound when it
// began, and computes the directory entry's address from dirbase once, at
// its start; a rebinding or dirbase write made from a callback takes effect
// from the next access.
#pragma once

#include <cstdint>

#include "contract/mmu_model.h"
#include "fuzz_host.h"

namespace fuzz {

class ReferenceMmu : public MmuTarget {
public:
    contract::MmuModel model;
    Slot bus = Slot::None;
    Slot fault = Slot::None;

    void bind(Slot new_bus, Slot new_fault) override {
        bus = new_bus;
        fault = new_fault;
    }
    uint32_t control(uint32_t address, uint32_t data, uint32_t flags) override {
        return model.control(address, data, flags);
    }

    // One call of eZ80cpummuki against host.
    uint32_t access(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags);
};

}  // namespace fuzz
