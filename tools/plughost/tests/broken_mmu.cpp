// An MMU plug-in that breaks one rule on purpose, for testing that
// plughost check catches it: it writes the updated page-table entry back
// from its top byte down (+3 .. +0) instead of +0 .. +3.  Everything else
// follows the contract, so exactly the checks that look at the write-back
// order must fail.
//
// Built with BROKEN_MMU_CRASHES it keeps the write-back order and instead
// crashes on an access to the top address, for testing that check reports
// a crashing library as a failing check and carries on.
#include <ez80-plugins/pagewarden.h>

namespace {

uint32_t dirbase = 0;
busfn bus = nullptr;
faultfn fault = nullptr;

uint32_t read_entry(busfn read, uint32_t at) {
    uint32_t value = 0;
    static constexpr uint32_t order[] = {2, 3, 1, 0};
    for (uint32_t k : order) {
        value |= (read(at + k, 0, ACC_READ) & 0xFFu) << (8 * k);
    }
    return value;
}

uint32_t miss(faultfn report, uint32_t address) {
    if (report) {
        report(address);
    }
    return 0;
}

}  // namespace

extern "C" {

PAGEWARDEN_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn f) {
    bus = mem;
    fault = f;
}

PAGEWARDEN_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        const uint32_t lane = address & 0xFFu;
        if (lane > 3) {
            return PAGEWARDEN_LANE_INVALID;
        }
        const uint32_t shift = 8 * lane;
        if (flags & ACC_READ) {
            return (dirbase >> shift) & 0xFFu;
        }
        dirbase = (dirbase & ~(0xFFu << shift)) | ((data & 0xFFu) << shift);
        return 0;
    }
    // The functions bound when the access began, to its end.
    const busfn bound_bus = bus;
    const faultfn bound_fault = fault;
    if (!bound_bus) {
        return 0;
    }
#if defined(BROKEN_MMU_CRASHES)
    if (address == 0xFFFFFFFFu) {
        __builtin_trap();
    }
#endif
    const uint32_t dir = read_entry(bound_bus, dirbase + (address >> 22) * 4);
    if (!(dir & PG_PRESENT)) {
        return miss(bound_fault, address);
    }
    const uint32_t at = (dir & PAGEWARDEN_TABLE_MASK) + ((address >> 12) & 0x3FFu) * 4;
    uint32_t entry = read_entry(bound_bus, at);
    const uint32_t needed = (flags & ACC_READ) ? PG_READ : PG_WRITE;
    if (!(entry & PG_PRESENT) || !(entry & needed)) {
        return miss(bound_fault, address);
    }
    if (!(entry & PG_ACCESSED)) {
        entry |= PG_ACCESSED;
#if defined(BROKEN_MMU_CRASHES)
        static constexpr uint32_t write_order[] = {0, 1, 2, 3};
#else
        static constexpr uint32_t write_order[] = {3, 2, 1, 0};  // the broken rule
#endif
        for (uint32_t k : write_order) {
            bound_bus(at + k, (entry >> (8 * k)) & 0xFFu, 0);
        }
    }
    const uint32_t final_flags =
        (entry & PG_ATTREN)
            ? (flags & 3u) | ACC_ATTRMARK | (((entry >> PAGEWARDEN_PG_ATTR_SHIFT) & 3u) << PAGEWARDEN_ACC_ATTR_SHIFT)
            : flags;
    return bound_bus((entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu), data, final_flags);
}

}  // extern "C"
