#include "mmu_workloads.h"

#include <cstring>

#include "contract/mmu_model.h"
#include "flat_host.h"
#include "hostkit/dirbase_lanes.h"

namespace bench {

namespace {

// Directories 0-3 hold tables, each at a multiple of 1 KiB but not of
// 4 KiB; directories 4-7 are absent.
constexpr uint32_t kTables = 4;
constexpr uint32_t kRing = 64;

constexpr uint32_t table_base(uint32_t dir) { return 0x10000u + dir * 0x1400u; }

// Ring position k lives in directory k % 4; the four kinds of page sit in
// neighbouring entries of one table.
enum Slot : uint32_t { kMapped = 0, kFresh = 1, kAbsent = 2 };

constexpr uint32_t table_index(uint32_t k, Slot slot) { return 16u * (k / kTables) + 5u + slot; }

constexpr uint32_t virtual_address(uint32_t dir, uint32_t index, uint32_t k) {
    return contract::page_address(dir, index) | ((k * 0x155u) & 0xFFFu);
}

std::vector<MmuAccess> ring_of(Slot slot) {
    std::vector<MmuAccess> ring;
    for (uint32_t k = 0; k < kRing; ++k) {
        const uint32_t dir = k % kTables;
        const uint32_t index = table_index(k, slot);
        ring.push_back({virtual_address(dir, index, k), table_base(dir) + 4u * index});
    }
    return ring;
}

std::vector<MmuAccess> directory_miss_ring() {
    std::vector<MmuAccess> ring;
    for (uint32_t k = 0; k < kRing; ++k) {
        ring.push_back({virtual_address(kTables + k % kTables, table_index(k, kMapped), k), 0});
    }
    return ring;
}

std::vector<MmuAccess> lane_ring() {
    std::vector<MmuAccess> ring;
    for (uint32_t k = 0; k < kRing; ++k) {
        ring.push_back({k % PAGEWARDEN_LANE_COUNT, 0});
    }
    return ring;
}

std::vector<MmuWorkload> make_workloads() {
    // The control register's floor is one call of the flat bus itself: the
    // least any function of the bus's shape can cost its caller.
    return {
        {"hot-read", "read, accessed bit set", 0, ACC_READ, floor_mapped, false, ring_of(kMapped)},
        {"hot-write", "write, accessed bit set", 0x5A, 0, floor_mapped, false, ring_of(kMapped)},
        {"first-access", "first access, write-back", 0x5A, 0, floor_first_access, true, ring_of(kFresh)},
        {"directory-miss", "directory miss, fault", 0, ACC_READ, floor_directory_miss, false, directory_miss_ring()},
        {"table-miss", "table miss, fault", 0, ACC_READ, floor_table_miss, false, ring_of(kAbsent)},
        {"control-register", "control-register read", 0, ACC_CTRL | ACC_READ, flat_bus, false, lane_ring()},
    };
}

}  // namespace

void set_up_flat_host() {
    std::memset(flat_host.memory, 0, sizeof flat_host.memory);
    // dirbase's bytes at physical 0: the control register's floor, one bus
    // read of lane n, then reads what the plug-in's register read returns.
    flat_write32(0, kDirbase);
    for (uint32_t dir = 0; dir < kTables; ++dir) {
        flat_write32(kDirbase + 4u * dir, table_base(dir) | PG_PRESENT);
    }
    for (uint32_t k = 0; k < kRing; ++k) {
        const uint32_t table = table_base(k % kTables);
        const uint32_t frame = 0x80000u + k * 0x1000u;
        flat_write32(table + 4u * table_index(k, kMapped), frame | PG_ACCESSED | PG_READ | PG_WRITE | PG_PRESENT);
        flat_write32(table + 4u * table_index(k, kFresh), frame | PG_READ | PG_WRITE | PG_PRESENT);
    }
    floor_state = {kDirbase, flat_bus, flat_fault};
}

void bind_plugin(pagewarden_init_fn init, pagewarden_access_fn access) {
    hostkit::write_dirbase(access, kDirbase);
    init(flat_bus, flat_fault);
}

const std::vector<MmuWorkload>& mmu_workloads() {
    static const std::vector<MmuWorkload> workloads = make_workloads();
    return workloads;
}

const MmuWorkload* find_mmu_workload(const char* name) {
    for (const MmuWorkload& w : mmu_workloads()) {
        if (std::strcmp(w.name, name) == 0) {
            return &w;
        }
    }
    return nullptr;
}

// noipa: the loop is the same machine code for the plug-in and the floor,
// and the compiler cannot fold a known fn into it.
__attribute__((noipa)) uint32_t run_mmu_workload(pagewarden_access_fn fn, const MmuWorkload& workload, size_t rounds) {
    uint32_t fold = 0;
    const MmuAccess* const begin = workload.ring.data();
    const MmuAccess* const end = begin + workload.ring.size();
    const uint32_t data = workload.data;
    const uint32_t flags = workload.flags;
    if (workload.first_access) {
        for (size_t round = 0; round < rounds; ++round) {
            for (const MmuAccess* a = begin; a != end; ++a) {
                fold += fn(a->address, data, flags);
                flat_host.memory[a->entry_at] = static_cast<uint8_t>(flat_host.memory[a->entry_at] & ~PG_ACCESSED);
            }
        }
        return fold;
    }
    for (size_t round = 0; round < rounds; ++round) {
        for (const MmuAccess* a = begin; a != end; ++a) {
            fold += fn(a->address, data, flags);
        }
    }
    return fold;
}

}  // namespace bench
