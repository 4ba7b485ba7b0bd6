/* MMU plug-ins that each differ from pagewarden in one way, for the tests
 * of the contract checks: built once per variant, with VARIANT_<NAME>.
 * Without a variant it is a drop-in for pagewarden: the literal walk, each
 * entry read at +2, +3, +1, +0, the functions bound when an access began
 * used to its end, nothing called when nothing is bound.
 *
 *   READ_ORDER  keeps the contract, reads each entry at +0, +1, +2, +3
 *   TRUSTS_HOST keeps the contract, calls the bound functions unchecked
 *   NO_WRAP     breaks it: refuses a directory-entry address past 2^32
 *   HIGH_SLOTS  breaks it: no permission check in directory slots 512-1022
 *   LATE        breaks it: no write-back after its 30000th mapped access
 *   WRITE_ORDER breaks it: writes an entry back at +3 .. +0
 *   CRASHES     keeps the contract, but traps on an access to 0xffffffff
 *   DIRTY_START breaks it: dirbase is 0xdeadbeef when the library is loaded
 *   WRITE_BACK_CACHE breaks it: skips the write-back of the entry it last
 *               wrote back, even after the host cleared the bit again
 *
 * And four that break it where a real program on a scattered layout shows
 * it (plughost-run's tests hold them to a flat run):
 *   LOW_16      breaks it: translates the low 16 bits of the address alone
 *   ALIGNED_DIR breaks it: clears the low 2 bits of dirbase
 *   TABLE_4K    breaks it: clears 12 bits of a directory entry, not 10
 *   FRAME_24    breaks it: drops the top byte of a page frame
 */
#include <ez80-plugins/pagewarden.h>

#if defined(VARIANT_DIRTY_START)
static uint32_t dirbase = 0xDEADBEEFu;
#else
static uint32_t dirbase;
#endif
static busfn bound_bus;
static faultfn bound_fault;

static uint32_t read_entry(busfn bus, uint32_t at) {
#if defined(VARIANT_READ_ORDER)
    static const uint32_t order[4] = {0, 1, 2, 3};
#else
    static const uint32_t order[4] = {2, 3, 1, 0};
#endif
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= (bus(at + order[i], 0, ACC_READ) & 0xFFu) << (8 * order[i]);
    }
    return value;
}

static uint32_t miss(faultfn fault, uint32_t address) {
#if !defined(VARIANT_TRUSTS_HOST)
    if (fault)
#endif
    {
        fault(address);
    }
    return 0;
}

PAGEWARDEN_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn fault) {
    bound_bus = mem;
    bound_fault = fault;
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
    const busfn bus = bound_bus;
    const faultfn fault = bound_fault;
#if !defined(VARIANT_TRUSTS_HOST)
    if (!bus) {
        return 0;
    }
#endif
#if defined(VARIANT_CRASHES)
    if (address == 0xFFFFFFFFu) {
        __builtin_trap();
    }
#endif
#if defined(VARIANT_LOW_16)
    address &= 0xFFFFu;
#endif
    const uint32_t slot = address >> 22;
#if defined(VARIANT_NO_WRAP)
    if ((uint64_t)dirbase + 4u * (uint64_t)slot > 0xFFFFFFFFu) {
        return miss(fault, address);
    }
#endif
#if defined(VARIANT_ALIGNED_DIR)
    const uint32_t dir = read_entry(bus, (dirbase & ~3u) + slot * 4);
#else
    const uint32_t dir = read_entry(bus, dirbase + slot * 4);
#endif
    if (!(dir & PG_PRESENT)) {
        return miss(fault, address);
    }
#if defined(VARIANT_TABLE_4K)
    const uint32_t at = (dir & 0xFFFFF000u) + ((address >> 12) & 0x3FFu) * 4;
#else
    const uint32_t at = (dir & PAGEWARDEN_TABLE_MASK) + ((address >> 12) & 0x3FFu) * 4;
#endif
    uint32_t entry = read_entry(bus, at);
    const uint32_t needed = (flags & ACC_READ) ? PG_READ : PG_WRITE;
    int allowed = (entry & needed) != 0;
#if defined(VARIANT_HIGH_SLOTS)
    allowed = allowed || (slot >= 512 && slot <= 1022);
#endif
    if (!(entry & PG_PRESENT) || !allowed) {
        return miss(fault, address);
    }
    int write_back = !(entry & PG_ACCESSED);
#if defined(VARIANT_WRITE_BACK_CACHE)
    /* Remembers the last entry written back and where, and takes an entry
       that matches it, accessed bit aside, for one already written. */
    static uint32_t cached_at, cached_entry;
    static int cached;
    if (write_back && cached && cached_at == at && cached_entry == (entry | PG_ACCESSED)) {
        write_back = 0;
    } else if (write_back) {
        cached = 1;
        cached_at = at;
        cached_entry = entry | PG_ACCESSED;
    }
#endif
#if defined(VARIANT_LATE)
    static uint32_t translations;
    ++translations;
    write_back = write_back && translations <= 30000;
#endif
    if (write_back) {
        entry |= PG_ACCESSED;
#if defined(VARIANT_WRITE_ORDER)
        static const uint32_t order[4] = {3, 2, 1, 0};
#else
        static const uint32_t order[4] = {0, 1, 2, 3};
#endif
        for (int i = 0; i < 4; ++i) {
            bus(at + order[i], (entry >> (8 * order[i])) & 0xFFu, 0);
        }
    }
    uint32_t final_flags = flags;
    if (entry & PG_ATTREN) {
        final_flags = (flags & ACC_READ) | ACC_ATTRMARK | (((entry >> PAGEWARDEN_PG_ATTR_SHIFT) & 3u) << 24);
    }
#if defined(VARIANT_FRAME_24)
    return bus((entry & 0x00FFF000u) | (address & 0xFFFu), data, final_flags);
#else
    return bus((entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu), data, final_flags);
#endif
}
