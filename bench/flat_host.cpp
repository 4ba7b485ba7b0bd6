/*
 * Backs plug-in and floor with one global memory: the bus function moves single bytes, and the
 * word helpers lay out tables in that same array.
 */
#include "flat_host.h"

namespace bench {

FlatHost flat_host;

uint32_t PAGEWARDEN_CALL flat_bus(uint32_t address, uint32_t data, uint32_t flags) {
    uint8_t& byte = flat_host.memory[address & kMemoryMask];
    if (flags & ACC_READ) {
        return byte;
    }
    byte = static_cast<uint8_t>(data);
    return 0;
}

uint32_t PAGEWARDEN_CALL flat_fault(uint32_t) {
    ++flat_host.faults;
    return 0;
}

void flat_write32(uint32_t address, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k) {
        // Each byte wraps separately: a word written at 0xFFFFE ends in bytes 0 and 1.
        flat_host.memory[(address + k) & kMemoryMask] = static_cast<uint8_t>(value >> (8 * k));
    }
}

uint32_t flat_read32(uint32_t address) {
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        value |= uint32_t{flat_host.memory[(address + k) & kMemoryMask]} << (8 * k);
    }
    return value;
}

}  // namespace bench
