#include "mmu_model.h"

#include "pagewarden.h"

namespace contract {

namespace {

struct Bus {
    hostkit::SparseMemory& memory;
    const hostkit::BusBehaviour& behaviour;
    hostkit::Trace& trace;

    uint32_t call(uint32_t address, uint32_t data, uint32_t flags) {
        trace.push_back(hostkit::Event::bus(address, data, flags));
        if (flags & ACC_READ) {
            return behaviour.read_result(memory.read8(address));
        }
        memory.write8(address, static_cast<uint8_t>(data & 0xFF));
        return behaviour.write_result;
    }

    // Four single-byte reads, data 0 and flags 1, issued at +2, +3, +1, +0;
    // byte k of the entry is bits 8k..8k+7, from the low 8 bits of a result.
    uint32_t read_entry(uint32_t at) {
        uint32_t entry = 0;
        for (uint32_t k : {2u, 3u, 1u, 0u}) {
            entry |= (call(at + k, 0, 1) % 256) << (8 * k);
        }
        return entry;
    }
};

bool bit(uint32_t value, unsigned n) { return (value >> n) & 1u; }

}  // namespace

uint32_t MmuModel::access(hostkit::SparseMemory& memory, const hostkit::BusBehaviour& behaviour, uint32_t address,
                          uint32_t data, uint32_t flags, hostkit::Trace& trace) {
    const bool is_read = bit(flags, 0);

    if (bit(flags, 1)) {
        // Control register: the lane is the low byte of the address.
        const uint32_t lane = address % 256;
        if (lane > 3) {
            return 255;
        }
        if (is_read) {
            return (dirbase >> (8 * lane)) % 256;
        }
        const uint32_t keep = ~(uint32_t{0xFF} << (8 * lane));
        dirbase = (dirbase & keep) | ((data % 256) << (8 * lane));
        return 0;
    }

    if (!bus_bound) {
        return 0;
    }
    Bus bus{memory, behaviour, trace};
    auto fault = [&] {
        if (fault_bound) {
            trace.push_back(hostkit::Event::fault(address));
        }
        return uint32_t{0};
    };

    const uint32_t directory_index = address / (1u << 22);
    const uint32_t table_index = (address / (1u << 12)) % 1024;
    const uint32_t offset = address % 4096;

    const uint32_t pde = bus.read_entry(dirbase + 4 * directory_index);
    if (!bit(pde, 0)) {
        return fault();
    }
    const uint32_t table = pde - pde % 1024;
    const uint32_t pte_address = table + 4 * table_index;
    uint32_t pte = bus.read_entry(pte_address);
    if (!bit(pte, 0)) {
        return fault();
    }
    const bool allowed = is_read ? bit(pte, 2) : bit(pte, 1);
    if (!allowed) {
        return fault();
    }
    if (!bit(pte, 4)) {
        pte += 1u << 4;
        for (uint32_t k = 0; k < 4; ++k) {
            bus.call(pte_address + k, (pte >> (8 * k)) % 256, 0);
        }
    }
    const uint32_t physical = pte - pte % 4096 + offset;
    uint32_t final_flags = flags;
    if (bit(pte, 5)) {
        const uint32_t code = (pte >> 6) % 4;
        final_flags = flags % 4 + 0x80000000u + code * (1u << 24);
    }
    return bus.call(physical, data, final_flags);
}

}  // namespace contract
