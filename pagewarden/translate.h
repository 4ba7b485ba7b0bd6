// A translated memory access: the two-level walk, the permission check, the
// accessed-bit write-back and the final access.
//
// The bus traffic is the contract, call by call: four byte reads of the
// directory entry, four of the table entry, four byte writes when the
// accessed bit was clear, then the final access.  Nothing is cached, so a
// change to dirbase or to an entry takes effect on the next access.
#pragma once

#include "state.h"

namespace pagewarden {

// One 32-bit little-endian entry, as four byte reads in the order +2, +3,
// +1, +0.  Only the low 8 bits of each result are the byte.
inline uint32_t read_entry(busfn bus, uint32_t at) {
    const uint32_t b2 = bus(at + 2u, 0, ACC_READ) & 0xFFu;
    const uint32_t b3 = bus(at + 3u, 0, ACC_READ) & 0xFFu;
    const uint32_t b1 = bus(at + 1u, 0, ACC_READ) & 0xFFu;
    const uint32_t b0 = bus(at + 0u, 0, ACC_READ) & 0xFFu;
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// The updated entry goes back as four byte writes at +0 .. +3, in order.
inline void write_entry(busfn bus, uint32_t at, uint32_t entry) {
    bus(at + 0u, entry & 0xFFu, 0);
    bus(at + 1u, (entry >> 8) & 0xFFu, 0);
    bus(at + 2u, (entry >> 16) & 0xFFu, 0);
    bus(at + 3u, entry >> 24, 0);
}

inline uint32_t fail(faultfn fault, uint32_t address) {
    // The fault is the host's to raise; a host that bound no fault function
    // still sees the miss as the result 0.
    if (fault) {
        fault(address);
    }
    return 0;
}

inline uint32_t translated_access(uint32_t address, uint32_t data, uint32_t flags) {
    // Both functions are taken once, so every call of this access goes to
    // the binding that was in force when it began, even if the host rebinds
    // from inside a callback.
    const busfn bus = state.bus;
    const faultfn fault = state.fault;
    if (!bus) {
        // Nothing bound yet: there is no memory to walk.
        return 0;
    }

    const uint32_t dir_entry = read_entry(bus, state.dirbase + ((address >> 22) << 2));
    if (!(dir_entry & PG_PRESENT)) {
        return fail(fault, address);
    }

    const uint32_t table_at = (dir_entry & PG_TABLE_MASK) + (((address >> 12) & 0x3FFu) << 2);
    uint32_t entry = read_entry(bus, table_at);
    const uint32_t needed = (flags & ACC_READ) ? PG_READ : PG_WRITE;
    if ((entry & (PG_PRESENT | needed)) != (PG_PRESENT | needed)) {
        return fail(fault, address);
    }

    if (!(entry & PG_ACCESSED)) {
        entry |= PG_ACCESSED;
        write_entry(bus, table_at, entry);
    }

    const uint32_t physical = (entry & PG_FRAME_MASK) | (address & 0xFFFu);
    const uint32_t final_flags =
        (entry & PG_ATTREN)
            ? (flags & (ACC_READ | ACC_CTRL)) | ACC_ATTRMARK | (((entry & PG_ATTR) >> PG_ATTR_SHIFT) << ACC_ATTR_SHIFT)
            : flags;
    return bus(physical, data, final_flags);
}

}  // namespace pagewarden
