// The trace of one entry read as this project's plug-in makes it: four
// byte reads in the model's kPagewardenEntryReadOrder.  For the checks of
// this library's own choice and its tests; a check of the contract alone
// accepts any order.
#pragma once

#include <cstdint>

#include "contract/mmu_model.h"
#include "hostkit/trace.h"

namespace contract {

inline void append_pagewarden_entry_reads(hostkit::Trace& trace, uint32_t at) {
    for (const uint32_t k : kPagewardenEntryReadOrder) {
        trace.push_back(hostkit::read_call(at + k));
    }
}

}  // namespace contract
