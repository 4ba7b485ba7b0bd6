/*
 * Splits an address into a page number (upper 20 bits) and an offset (lower 12) to find a byte in
 * a map of pages; word access goes through the byte functions. Reads never create a page, so
 * looking at memory leaves it unchanged.
 */
#include "sparse_memory.h"

namespace hostkit {

uint8_t SparseMemory::read8(uint32_t address) const {
    const auto page = pages_.find(address >> 12);
    return page == pages_.end() ? fill_ : page->second[address & 0xFFFu];
}

void SparseMemory::write8(uint32_t address, uint8_t value) {
    auto [page, added] = pages_.try_emplace(address >> 12);
    if (added) {
        // A new page starts as zeros, but its unwritten bytes must go on reading as the fill
        // value.
        page->second.fill(fill_);
    }
    page->second[address & 0xFFFu] = value;
}

uint32_t SparseMemory::read32(uint32_t address) const {
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        // At 0xFFFFFFFE, bytes 2 and 3 come from addresses 0 and 1.
        value |= uint32_t{read8(address + k)} << (8 * k);
    }
    return value;
}

void SparseMemory::write32(uint32_t address, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k) {
        write8(address + k, static_cast<uint8_t>(value >> (8 * k)));
    }
}

bool SparseMemory::operator==(const SparseMemory& other) const {
    // Pages that exist on one side only must still read as the other's fill.
    auto covers = [](const SparseMemory& a, const SparseMemory& b) {
        for (const auto& [number, page] : a.pages_) {
            const auto match = b.pages_.find(number);
            if (match != b.pages_.end()) {
                if (page != match->second) {
                    return false;
                }
            } else {
                for (uint8_t byte : page) {
                    if (byte != b.fill_) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    // Both directions are needed, as covers() walks only its first argument's pages.
    return fill_ == other.fill_ && covers(*this, other) && covers(other, *this);
}

}  // namespace hostkit
