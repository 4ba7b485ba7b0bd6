#include "mmu_model.h"

namespace contract {

namespace {

// Flags word: bit 0 = read (else write), bit 1 = control register.
//
// Directory entry            Table entry
//   31..10 table address       31..12 frame
//    9..1  ignored              11..8  ignored, kept on write-back
//    0     present               7..6  attribute code
//                                5     attribute enable
//                                4     accessed
//                                3     ignored, kept
//                                2     readable
//                                1     writable
//                                0     present
bool bit(uint32_t value, unsigned n) { return (value >> n) & 1u; }

constexpr unsigned kReadBit = 0, kControlBit = 1;
constexpr unsigned kPresent = 0, kWritable = 1, kReadable = 2, kAccessed = 4, kAttributeEnable = 5;

// Four single-byte reads, data 0 and flags 1; byte k of the entry is bits
// 8k..8k+7, taken from the low 8 bits of a result, in this project's order.
uint32_t read_entry(ModelHost& host, uint32_t at) {
    uint32_t entry = 0;
    for (const uint32_t k : kPagewardenEntryReadOrder) {
        entry |= (host.bus(at + k, 0, 1) % 256) << (8 * k);
    }
    return entry;
}

}  // namespace

uint32_t MmuModel::control(uint32_t address, uint32_t data, uint32_t flags) {
    // The lane is the low byte of the address.
    const uint32_t lane = address % 256;
    if (lane > 3) {
        return 255;
    }
    if (bit(flags, kReadBit)) {
        return (dirbase >> (8 * lane)) % 256;
    }
    const uint32_t keep = ~(uint32_t{0xFF} << (8 * lane));
    dirbase = (dirbase & keep) | ((data % 256) << (8 * lane));
    return 0;
}

ModelWalk MmuModel::walk(ModelHost& host, uint32_t address, uint32_t flags) const {
    ModelWalk w;
    w.directory_entry_at = directory_entry_address(dirbase, address);
    w.directory_entry = read_entry(host, w.directory_entry_at);
    if (!bit(w.directory_entry, kPresent)) {
        w.outcome = WalkOutcome::DirectoryMiss;
        return w;
    }
    w.table_entry_at = table_entry_address(table_address(w.directory_entry), address);
    w.table_entry = read_entry(host, w.table_entry_at);
    if (!bit(w.table_entry, kPresent)) {
        w.outcome = WalkOutcome::TableMiss;
        return w;
    }
    w.physical = w.table_entry - w.table_entry % 4096 + address % 4096;
    const bool allowed = bit(flags, kReadBit) ? bit(w.table_entry, kReadable) : bit(w.table_entry, kWritable);
    w.outcome = allowed ? WalkOutcome::Mapped : WalkOutcome::NoPermission;
    return w;
}

uint32_t MmuModel::translate(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags) {
    if (!host.bus_bound()) {
        return 0;
    }
    const ModelWalk w = walk(host, address, flags);
    if (w.outcome != WalkOutcome::Mapped) {
        if (host.fault_bound()) {
            host.fault(address);
        }
        return 0;
    }
    uint32_t entry = w.table_entry;
    if (!bit(entry, kAccessed)) {
        entry += 1u << kAccessed;
        for (uint32_t k = 0; k < 4; ++k) {
            host.bus(w.table_entry_at + k, (entry >> (8 * k)) % 256, 0);
        }
    }
    uint32_t final_flags = flags;
    if (bit(entry, kAttributeEnable)) {
        const uint32_t code = (entry >> 6) % 4;
        final_flags = flags % 4 + 0x80000000u + code * (1u << 24);
    }
    return host.bus(w.physical, data, final_flags);
}

uint32_t MmuModel::access(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags) {
    return bit(flags, kControlBit) ? control(address, data, flags) : translate(host, address, data, flags);
}

}  // namespace contract
