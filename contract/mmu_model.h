// The MMU's contract as a plain model: given the host's memory before an
// access, what bus and fault calls must the plug-in make, what must it
// return, and what does memory hold afterwards.
//
// It is written from the rules, step by step, and shares nothing with the
// plug-in's code, so the two can check each other.
#pragma once

#include <cstdint>

#include "recording_host.h"
#include "sparse_memory.h"
#include "trace.h"

namespace contract {

struct MmuModel {
    uint32_t dirbase = 0;
    bool bus_bound = true;
    bool fault_bound = true;

    // One call of eZ80cpummuki: appends the expected calls to trace,
    // applies the expected writes to memory and returns the expected result.
    // bus describes what the host's bus returns.
    uint32_t access(hostkit::SparseMemory& memory, const hostkit::BusBehaviour& bus, uint32_t address, uint32_t data,
                    uint32_t flags, hostkit::Trace& trace);
};

}  // namespace contract
