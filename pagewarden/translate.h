// A translated memory access: the two-level walk, the permission check, the
// accessed-bit write-back and the final access.
//
// The bus traffic is the contract, call by call: four byte reads of the
// directory entry (at +2, +3, +1, +0), four of the table entry, four byte
// writes at +0 .. +3 when the accessed bit was clear, then the final access.
// A miss calls the fault function once and yields 0.  Nothing is cached, so
// a change to dirbase or to an entry takes effect on the next access.
//
// A page that is present, permitted, already accessed and without an
// attribute code goes straight from its table entry to the final access;
// the first access and pages with an attribute code take finish_slow.
// docs/performance.md gives the figures and why the walk is laid out so.
#pragma once

#include <bit>
#include <cstring>

#include <ez80-plugins/pagewarden.h>

namespace ez80::pagewarden {

// The plug-in's whole state: three words, zero at load.  constinit keeps
// them in .bss with no constructor to run; the host serialises its calls,
// so plain loads and stores are all they need.
struct State {
    uint32_t dirbase;  // address of the page directory; changed only by control-register writes
    busfn bus;         // host bus function, null until bound
    faultfn fault;     // host fault function, null until bound
};

extern constinit State state;

// word with its bits 8k .. 8k+7 replaced by the low 8 bits of value.  On a
// little-endian machine those bits are byte k of the word in memory, and
// the value is stored there; elsewhere it is masked in.
template <int K>
inline uint32_t with_byte(uint32_t word, uint32_t value) {
    static_assert(K >= 0 && K < 4);
    if constexpr (std::endian::native == std::endian::little) {
        uint8_t bytes[4];
        std::memcpy(bytes, &word, sizeof word);
        bytes[K] = static_cast<uint8_t>(value);
        std::memcpy(&word, bytes, sizeof word);
        return word;
    } else {
        return (word & ~(0xFFu << (8 * K))) | ((value & 0xFFu) << (8 * K));
    }
}

// Entry layout, both levels (32-bit little-endian word; byte k at +k):
//
//   directory entry   31..10 table address   9..1 ignored   0 present
//   table entry       31..12 frame           11..8 ignored  7..6 attribute code
//                     5 attribute enable     4 accessed     3 ignored
//                     2 readable             1 writable     0 present
//
// An entry as read: bytes 1-3 in place with byte 0 clear, and the bus's
// whole result for byte 0, whose low 8 bits are the byte.  Every bit a
// check needs is in byte 0; the table address and the frame are in 1-3.
struct EntryRead {
    uint32_t upper;
    uint32_t byte0;
};

// An entry's four bytes are read in the order +2, +3, +1, +0; only the low
// 8 bits of each result are the byte, and each goes straight into its place.
inline EntryRead read_entry(busfn bus, uint32_t at) {
    // The first result's bits 16-31 are shifted out: no mask needed.
    const uint32_t b2 = bus(at + 2u, 0, ACC_READ);
    const uint32_t b3_b2 = with_byte<1>(b2, bus(at + 3u, 0, ACC_READ)) << 16;
    const uint32_t upper = with_byte<1>(b3_b2, bus(at + 1u, 0, ACC_READ));
    return {upper, bus(at, 0, ACC_READ)};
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

// The frame and the offset within the page.  The two parts do not overlap,
// so + is |.
inline uint32_t physical_address(uint32_t entry, uint32_t address) {
    return (entry & PAGEWARDEN_FRAME_MASK) + (address & 0xFFFu);
}

// The table entry's bits that let an access through without further ado,
// and the value they must have: present, the needed permission, accessed,
// no attribute code.  PG_ATTREN is flipped before the compare, so every
// bit of the mask must then be set.  A read (ACC_READ, bit 0) needs
// PG_READ (4), a write PG_WRITE (2): 2 + 2 * (flags & 1).
constexpr uint32_t plain_page_mask(uint32_t flags) {
    constexpr uint32_t write_mask = PG_PRESENT | PG_ACCESSED | PG_ATTREN | PG_WRITE;
    static_assert(PG_READ == 2u * PG_WRITE && ACC_READ == 1u);
    return write_mask + PG_WRITE * (flags & ACC_READ);
}

constexpr bool plain_page(uint32_t entry, uint32_t flags) {
    const uint32_t mask = plain_page_mask(flags);
    return ((entry ^ PG_ATTREN) & mask) == mask;
}

constexpr bool permitted(uint32_t entry, uint32_t flags) {
    const uint32_t needed = (flags & ACC_READ) ? PG_READ : PG_WRITE;
    return (entry & (PG_PRESENT | needed)) == (PG_PRESENT | needed);
}

// The fast path skips the permission check: every byte 0 it takes, for a
// read and for a write, must pass that check.  Both tests see only byte 0
// and ACC_READ of the flags, so all 512 cases say it for every entry.
constexpr bool plain_page_is_permitted() {
    for (uint32_t byte0 = 0; byte0 < 256; ++byte0) {
        for (uint32_t flags = 0; flags <= ACC_READ; ++flags) {
            if (plain_page(byte0, flags) && !permitted(byte0, flags)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(plain_page_is_permitted(), "a plain page must be a permitted one");

// Everything after the table entry for a permitted page that is not
// plain: the first access, an attribute code.
[[gnu::noinline]] inline uint32_t finish_slow(busfn bus, uint32_t address, uint32_t data, uint32_t flags,
                                              uint32_t table_at, uint32_t entry) {
    if (!(entry & PG_ACCESSED)) {
        entry |= PG_ACCESSED;
        write_entry(bus, table_at, entry);
    }
    const uint32_t final_flags =
        (entry & PG_ATTREN) ? (flags & (ACC_READ | ACC_CTRL)) | ACC_ATTRMARK |
                                  (((entry & PG_ATTR) >> PAGEWARDEN_PG_ATTR_SHIFT) << PAGEWARDEN_ACC_ATTR_SHIFT)
                            : flags;
    return bus(physical_address(entry, address), data, final_flags);
}

// The translated access as a whole.  Out of line, so that a
// control-register access does not pay for the registers the walk saves.
[[gnu::noinline]] inline uint32_t translated_access(uint32_t address, uint32_t data, uint32_t flags) {
    // Both functions are taken once, so every call of this access goes to
    // the binding that was in force when it began, even if the host rebinds
    // from inside a callback.
    const busfn bus = state.bus;
    const faultfn fault = state.fault;
    if (!bus) {
        // Nothing bound yet: there is no memory to walk.
        return 0;
    }

    // Of the directory entry's byte 0 only PG_PRESENT counts: the table
    // address clears the low 10 bits.
    const uint32_t dir_at = state.dirbase + ((address >> 22) << 2);
    const EntryRead dir = read_entry(bus, dir_at);
    if (!(dir.byte0 & PG_PRESENT)) {
        return fail(fault, address);
    }

    const uint32_t table_at = (dir.upper & PAGEWARDEN_TABLE_MASK) + (((address >> 12) & 0x3FFu) << 2);
    const EntryRead page = read_entry(bus, table_at);
    if (!plain_page(page.byte0, flags)) {
        if (!permitted(page.byte0, flags)) {
            return fail(fault, address);
        }
        return finish_slow(bus, address, data, flags, table_at, with_byte<0>(page.upper, page.byte0));
    }
    return bus(physical_address(page.upper, address), data, flags);
}

}  // namespace ez80::pagewarden
