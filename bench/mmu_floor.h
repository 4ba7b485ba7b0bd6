// Differs from the MMU's rules on purpose: it is the least work any MMU can
// do for an access, the floor a plug-in's cost is measured against.
//
// The floor under a translated access: host code that makes exactly the bus
// calls the MMU's walk makes, in the same order, with the same addresses and
// the same data dependencies (the table address comes from the directory
// entry's bytes, the physical address from the table entry's), through a
// function pointer to the same bus, and does nothing else: no permission
// test, no branch on the entries.  A plug-in cannot do less than this, so
// its cost over the floor is its own work.
#pragma once

#include <cstdint>

#include <ez80-plugins/pagewarden.h>

namespace bench {

// What the floor needs of the host, read from memory on every call as the
// plug-in reads its own state.
struct FloorState {
    uint32_t dirbase;
    busfn bus;
    faultfn fault;
};

extern FloorState floor_state;

// Eight reads, then the final access with the caller's data and flags.
uint32_t PAGEWARDEN_CALL floor_mapped(uint32_t address, uint32_t data, uint32_t flags);
// Eight reads, four writes of the entry with the accessed bit set, the final access.
uint32_t PAGEWARDEN_CALL floor_first_access(uint32_t address, uint32_t data, uint32_t flags);
// Four reads, then the fault.
uint32_t PAGEWARDEN_CALL floor_directory_miss(uint32_t address, uint32_t data, uint32_t flags);
// Eight reads, then the fault.
uint32_t PAGEWARDEN_CALL floor_table_miss(uint32_t address, uint32_t data, uint32_t flags);

}  // namespace bench
