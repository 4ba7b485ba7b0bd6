// The smallest host a bus-filtering plug-in can sit on: one flat array of
// physical memory behind a bus function, and a fault function that only
// counts.  The benchmarks run the plug-in and its floor over this one host,
// so the difference between them is the plug-in's own work.
#pragma once

#include <cstdint>

#include <ez80-plugins/pagewarden.h>

namespace bench {

// 1 MiB of physical memory; the bus wraps addresses into it.
inline constexpr uint32_t kMemoryBytes = 1u << 20;
inline constexpr uint32_t kMemoryMask = kMemoryBytes - 1u;

struct FlatHost {
    uint8_t memory[kMemoryBytes];
    uint32_t faults;
};

extern FlatHost flat_host;

// One byte access: a read returns the byte, a write stores the low 8 bits
// of data and returns 0.
uint32_t PAGEWARDEN_CALL flat_bus(uint32_t address, uint32_t data, uint32_t flags);
uint32_t PAGEWARDEN_CALL flat_fault(uint32_t address);

// Little-endian 32-bit word in the flat memory, for setting up tables.
void flat_write32(uint32_t address, uint32_t value);
uint32_t flat_read32(uint32_t address);

}  // namespace bench
