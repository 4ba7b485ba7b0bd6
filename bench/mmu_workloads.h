// The MMU's workloads: page tables in the flat host's memory and, for each
// path through a translated access, a ring of addresses that takes it, with
// the floor that makes the same bus traffic.  The timing benchmarks and the
// instruction counter both run these, so their figures describe one thing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mmu_floor.h"

namespace bench {

inline constexpr uint32_t kDirbase = 0x1000;

struct MmuAccess {
    uint32_t address;
    uint32_t entry_at;  // the page-table entry's address, for the host's reset
};

struct MmuWorkload {
    const char* name;  // short, one word with dashes
    const char* what;  // a line for the table
    uint32_t data;
    uint32_t flags;
    pagewarden_access_fn floor;
    // The host clears the accessed bit after every access, so every access
    // is a page's first.
    bool first_access;
    std::vector<MmuAccess> ring;
};

// Writes the directory and tables into the flat host's memory and points
// the floor at the flat bus.  The plug-in still needs its dirbase set and
// its functions bound: see bind_plugin.
void set_up_flat_host();

// Sets the plug-in's dirbase to kDirbase through its control register and
// binds the flat bus and fault to it.
void bind_plugin(pagewarden_init_fn init, pagewarden_access_fn access);

// The workloads in table order.
const std::vector<MmuWorkload>& mmu_workloads();
const MmuWorkload* find_mmu_workload(const char* name);

// Runs rounds passes over the ring through fn, as a host's CPU loop calls
// its bus; returns a fold of the results so none is thrown away.
uint32_t run_mmu_workload(pagewarden_access_fn fn, const MmuWorkload& workload, size_t rounds);

}  // namespace bench
