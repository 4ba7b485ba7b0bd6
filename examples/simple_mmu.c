/* A second paging MMU plug-in, in plain C11: the whole contract of
 * eZ80cpummuki and eZ80cpummuki_init written as directly as it reads,
 * for authors of other MMU plug-ins to start from.  `plughost check --mmu`
 * passes it.  Where the contract leaves the choice open it chooses
 * otherwise than pagewarden (each entry read at +0 .. +3, no walk without
 * a fault function, the bound functions read afresh for every call), and
 * check warns about each of those. */
#include <ez80-plugins/pagewarden.h>

/* Written to version 1 of the ABI: a header of another version stops the
 * build here rather than build a plug-in that keeps the wrong contract. */
#if PAGEWARDEN_ABI_VERSION != 1
#error "this plug-in keeps version 1 of the pagewarden ABI"
#endif

static uint32_t dirbase;
static busfn bus;
static faultfn fault;

/* A 32-bit little-endian entry: four byte reads, the low 8 bits of each. */
static uint32_t read_entry(uint32_t at) {
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        value |= (bus(at + k, 0, ACC_READ) & 0xFFu) << (8 * k);
    }
    return value;
}

static uint32_t miss(uint32_t address) {
    fault(address);
    return 0;
}

PAGEWARDEN_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn on_fault) {
    bus = mem;
    fault = on_fault;
}

PAGEWARDEN_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        const uint32_t lane = address & 0xFFu;
        if (lane >= PAGEWARDEN_LANE_COUNT) {
            return PAGEWARDEN_LANE_INVALID;
        }
        const uint32_t shift = 8 * lane;
        if (flags & ACC_READ) {
            return (dirbase >> shift) & 0xFFu;
        }
        dirbase = (dirbase & ~(0xFFu << shift)) | ((data & 0xFFu) << shift);
        return 0;
    }
    /* Nothing bound yet: there is nowhere to read the tables from. */
    if (!bus || !fault) {
        return 0;
    }
    const uint32_t dir = read_entry(dirbase + (address >> 22) * 4);
    if (!(dir & PG_PRESENT)) {
        return miss(address);
    }
    const uint32_t at = (dir & PAGEWARDEN_TABLE_MASK) + ((address >> 12) & 0x3FFu) * 4;
    uint32_t entry = read_entry(at);
    const uint32_t needed = (flags & ACC_READ) ? PG_READ : PG_WRITE;
    if (!(entry & PG_PRESENT) || !(entry & needed)) {
        return miss(address);
    }
    if (!(entry & PG_ACCESSED)) {
        entry |= PG_ACCESSED;
        for (uint32_t k = 0; k < 4; ++k) {
            bus(at + k, (entry >> (8 * k)) & 0xFFu, 0);
        }
    }
    uint32_t final_flags = flags;
    if (entry & PG_ATTREN) {
        final_flags = (flags & (ACC_READ | ACC_CTRL)) | ACC_ATTRMARK |
                      (((entry & PG_ATTR) >> PAGEWARDEN_PG_ATTR_SHIFT) << PAGEWARDEN_ACC_ATTR_SHIFT);
    }
    return bus((entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu), data, final_flags);
}
