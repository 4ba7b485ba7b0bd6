// A model of the host's 32-bit physical memory: 4 KiB pages made on first
// write, every other byte reads as the fill value.  Addresses wrap modulo
// 2^32 like the bus they model.
#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace hostkit {

class SparseMemory {
public:
    explicit SparseMemory(uint8_t fill = 0) : fill_(fill) {}

    uint8_t read8(uint32_t address) const;
    void write8(uint32_t address, uint8_t value);

    // Little-endian words, byte k at address + k (mod 2^32).
    uint32_t read32(uint32_t address) const;
    void write32(uint32_t address, uint32_t value);

    bool operator==(const SparseMemory& other) const;

private:
    using Page = std::array<uint8_t, 4096>;
    std::map<uint32_t, Page> pages_;  // ordered so two memories compare and print the same way
    uint8_t fill_;
};

}  // namespace hostkit
