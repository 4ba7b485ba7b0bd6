#include "mmu_floor.h"

// noipa on every floor: each stays a real function called through a
// pointer, as the plug-in's entry is, and the compiler learns nothing about
// the bus from its callers.
#define FLOOR_FUNCTION __attribute__((noipa))

namespace bench {

FloorState floor_state;

namespace {

// The entry's four bytes in the MMU's order, +2, +3, +1, +0, put together
// little-endian from the low 8 bits of each result.
inline uint32_t read_entry(busfn bus, uint32_t at) {
    const uint32_t b2 = bus(at + 2u, 0, ACC_READ) & 0xFFu;
    const uint32_t b3 = bus(at + 3u, 0, ACC_READ) & 0xFFu;
    const uint32_t b1 = bus(at + 1u, 0, ACC_READ) & 0xFFu;
    const uint32_t b0 = bus(at + 0u, 0, ACC_READ) & 0xFFu;
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

inline uint32_t directory_entry_at(uint32_t address) { return floor_state.dirbase + ((address >> 22) << 2); }

inline uint32_t table_entry_at(uint32_t dir_entry, uint32_t address) {
    return (dir_entry & PAGEWARDEN_TABLE_MASK) + (((address >> 12) & 0x3FFu) << 2);
}

inline uint32_t physical(uint32_t entry, uint32_t address) {
    return (entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu);
}

}  // namespace

FLOOR_FUNCTION uint32_t PAGEWARDEN_CALL floor_mapped(uint32_t address, uint32_t data, uint32_t flags) {
    const busfn bus = floor_state.bus;
    const uint32_t table_at = table_entry_at(read_entry(bus, directory_entry_at(address)), address);
    const uint32_t entry = read_entry(bus, table_at);
    return bus(physical(entry, address), data, flags);
}

FLOOR_FUNCTION uint32_t PAGEWARDEN_CALL floor_first_access(uint32_t address, uint32_t data, uint32_t flags) {
    const busfn bus = floor_state.bus;
    const uint32_t table_at = table_entry_at(read_entry(bus, directory_entry_at(address)), address);
    const uint32_t entry = read_entry(bus, table_at) | PG_ACCESSED;
    bus(table_at + 0u, entry & 0xFFu, 0);
    bus(table_at + 1u, (entry >> 8) & 0xFFu, 0);
    bus(table_at + 2u, (entry >> 16) & 0xFFu, 0);
    bus(table_at + 3u, entry >> 24, 0);
    return bus(physical(entry, address), data, flags);
}

FLOOR_FUNCTION uint32_t PAGEWARDEN_CALL floor_directory_miss(uint32_t address, uint32_t, uint32_t) {
    // The floor knows the access misses: the bytes are fetched, their
    // value is not needed.
    read_entry(floor_state.bus, directory_entry_at(address));
    floor_state.fault(address);
    return 0;
}

FLOOR_FUNCTION uint32_t PAGEWARDEN_CALL floor_table_miss(uint32_t address, uint32_t, uint32_t) {
    const busfn bus = floor_state.bus;
    const uint32_t table_at = table_entry_at(read_entry(bus, directory_entry_at(address)), address);
    read_entry(bus, table_at);
    floor_state.fault(address);
    return 0;
}

}  // namespace bench
