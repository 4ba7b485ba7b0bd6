#include "reference_mmu.h"

namespace fuzz {

namespace {

// The fields of the two entry formats and of the flags word, by name.
struct TableEntry {
    uint32_t raw;
    bool present() const { return raw & 1u; }
    bool writable() const { return (raw >> 1) & 1u; }
    bool readable() const { return (raw >> 2) & 1u; }
    bool accessed() const { return (raw >> 4) & 1u; }
    bool attribute_enabled() const { return (raw >> 5) & 1u; }
    uint32_t attribute() const { return (raw >> 6) & 3u; }
    uint32_t frame() const { return raw & ~uint32_t{0xFFF}; }
};

struct VirtualAddress {
    uint32_t raw;
    uint32_t directory_index() const { return raw >> 22; }
    uint32_t table_index() const { return (raw >> 12) & 0x3FFu; }
    uint32_t offset() const { return raw & 0xFFFu; }
};

}  // namespace

uint32_t ReferenceMmu::control(uint32_t address, uint32_t data, uint32_t flags) {
    const uint32_t lane = address & 0xFFu;
    if (lane >= 4) {
        return 255;
    }
    uint8_t bytes[4] = {static_cast<uint8_t>(dirbase), static_cast<uint8_t>(dirbase >> 8),
                        static_cast<uint8_t>(dirbase >> 16), static_cast<uint8_t>(dirbase >> 24)};
    if (flags & 1u) {
        return bytes[lane];
    }
    bytes[lane] = static_cast<uint8_t>(data);
    dirbase = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    return 0;
}

uint32_t ReferenceMmu::access(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & 2u) {
        return control(address, data, flags);
    }
    return translate(host, address, data, flags);
}

uint32_t ReferenceMmu::translate(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags) {
    // The binding and the directory address as they stand now hold for the
    // whole access, whatever the host does from its callbacks.
    const Slot b = bus;
    const Slot f = fault;
    if (b == Slot::None) {
        return 0;
    }
    const VirtualAddress va{address};
    const uint32_t directory_entry_at = dirbase + 4 * va.directory_index();

    auto read_word = [&](uint32_t at) {
        uint8_t byte[4];
        for (uint32_t k : {2u, 3u, 1u, 0u}) {
            byte[k] = static_cast<uint8_t>(host.bus(b, at + k, 0, 1));
        }
        return uint32_t{byte[0]} | uint32_t{byte[1]} << 8 | uint32_t{byte[2]} << 16 | uint32_t{byte[3]} << 24;
    };
    auto miss = [&] {
        if (f != Slot::None) {
            host.fault(f, address);
        }
        return uint32_t{0};
    };

    const uint32_t directory_entry = read_word(directory_entry_at);
    if (!(directory_entry & 1u)) {
        return miss();
    }
    const uint32_t table_entry_at = (directory_entry >> 10 << 10) + 4 * va.table_index();
    TableEntry entry{read_word(table_entry_at)};
    const bool is_read = flags & 1u;
    if (!entry.present() || !(is_read ? entry.readable() : entry.writable())) {
        return miss();
    }
    if (!entry.accessed()) {
        entry.raw |= 1u << 4;
        for (uint32_t k = 0; k < 4; ++k) {
            host.bus(b, table_entry_at + k, (entry.raw >> (8 * k)) & 0xFFu, 0);
        }
    }
    uint32_t final_flags = flags;
    if (entry.attribute_enabled()) {
        final_flags = (is_read ? 1u : 0u) | (1u << 31) | (entry.attribute() << 24);
    }
    return host.bus(b, entry.frame() + va.offset(), data, final_flags);
}

}  // namespace fuzz
