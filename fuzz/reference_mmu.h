// A reference model of the paging MMU for the fuzzer, written from the
// rules alone.  It shares no code with the plug-in nor with the contract
// model in contract/, so the three check one another.
//
// Binding from inside a callback: an access in progress keeps calling the
// functions that were bound when it began, and it computes the directory
// entry's address from dirbase once, at its start.  A rebinding or a
// dirbase write made by the host during the access takes effect from the
// next call of eZ80cpummuki.
#pragma once

#include <cstdint>

#include "fuzz_host.h"

namespace fuzz {

class ReferenceMmu : public MmuTarget {
public:
    uint32_t dirbase = 0;
    Slot bus = Slot::None;
    Slot fault = Slot::None;

    void bind(Slot new_bus, Slot new_fault) override {
        bus = new_bus;
        fault = new_fault;
    }
    uint32_t control(uint32_t address, uint32_t data, uint32_t flags) override;

    // One call of eZ80cpummuki against host.
    uint32_t access(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags);

private:
    uint32_t translate(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags);
};

}  // namespace fuzz
