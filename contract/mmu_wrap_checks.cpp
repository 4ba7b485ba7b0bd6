// All address arithmetic of a translated access is modulo 2^32, and every
// index takes part: each check here names the one step whose sum it drives
// across the top of the 32-bit space, so a failure says which sum was
// wrong.  The expected calls come from the model.
#include "mmu_check_parts.h"
#include "mmu_rig.h"

namespace contract {

namespace {

// A read and then a write through the page holding va, mapped with the
// directory entry for it pointing at table and the table entry pte.
void read_and_write(MmuRig& rig, const std::string& what, uint32_t va, uint32_t table, uint32_t pte) {
    rig.map(va, table, pte);
    rig.expect(what + ", read", va, 0, kRead);
    rig.expect(what + ", write", va, 0x5A, kWrite);
}

}  // namespace

CheckResult wrap_directory_entry(const MmuExports& mmu) {
    // D = dirbase + 4 * (address >> 22): at the top and past it.
    MmuRig rig(mmu);
    struct Case {
        uint32_t dirbase, va;
    };
    const Case cases[] = {
        {0xFFFFF000, 0xFFC00123},  // slot 1023 at 0xfffffffc, the last word
        {0xFFFFF004, 0xFFC00123},  // slot 1023 at 0x00000000, just across
        {0xFFFFFFFC, 0x00400123},  // slot 1 at 0x00000000
        {0xFFFFFF00, 0x40000123},  // slot 256 at 0x00000300
        {0x80000000, 0xFFC00123},  // slot 1023, no wrap
        {0xFFFFF801, 0xFFC01123},  // an unaligned base: slot 1023 at 0x000007fd
    };
    for (const Case& c : cases) {
        rig.memory() = hostkit::SparseMemory{};
        rig.set_dirbase(c.dirbase);
        const uint32_t at = directory_entry_address(c.dirbase, c.va);
        read_and_write(rig,
                       "step 1, directory-entry address: dirbase " + hex32(c.dirbase) + " + 4 * " +
                           std::to_string(directory_index(c.va)) + " = " + hex32(at) + " (mod 2^32)",
                       c.va, 0x00052C00, 0x00071007);
    }
    return rig.outcome();
}

CheckResult wrap_entry_bytes(const MmuExports& mmu) {
    // D + 0 .. D + 3: a directory entry whose bytes straddle 2^32.
    MmuRig rig(mmu);
    for (uint32_t dirbase : {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        rig.memory() = hostkit::SparseMemory{};
        rig.set_dirbase(dirbase);
        read_and_write(rig, "step 2, the directory entry's byte addresses: " + hex32(dirbase) + " + 0 .. 3 (mod 2^32)",
                       0x00000ABC, 0x00052C00, 0x00071007);
    }
    return rig.outcome();
}

CheckResult wrap_table_entry(const MmuExports& mmu) {
    // T = (directory entry & 0xfffffc00) + 4 * index: a table whose 4 KiB
    // pass the top of memory; the write-back goes to the same T.
    MmuRig rig(mmu);
    struct Case {
        uint32_t table, index;
    };
    const Case cases[] = {
        {0xFFFFFC00, 255}, {0xFFFFFC00, 256}, {0xFFFFFC00, 1023}, {0xFFFFF800, 511},
        {0xFFFFF800, 512}, {0xFFFFF400, 768}, {0xFFFFF000, 1023},
    };
    for (const Case& c : cases) {
        rig.memory() = hostkit::SparseMemory{};
        rig.set_dirbase(0x1000);
        const uint32_t va = page_address(directory_index(0x00C00000), c.index) | 0x345;
        read_and_write(rig,
                       "step 4, table-entry address: " + hex32(c.table) + " + 4 * " + std::to_string(c.index) + " = " +
                           hex32(c.table + 4 * c.index) + " (mod 2^32)",
                       va, c.table, 0x00071007);
    }
    return rig.outcome();
}

CheckResult wrap_physical(const MmuExports& mmu) {
    // P = (table entry & 0xfffff000) | offset, up to 0xffffffff.
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    for (uint32_t offset : {0x000u, 0x001u, 0x800u, 0xFFEu, 0xFFFu}) {
        for (uint32_t pte : {0xFFFFF007u, 0xFFFFF0E7u}) {
            read_and_write(
                rig, "step 9, physical address: frame 0xfffff000 | offset " + hex32(offset) + ", entry " + hex32(pte),
                0xFFFFF000 | offset, 0x00002C00, pte);
        }
    }
    return rig.outcome();
}

CheckResult every_lane_byte(const MmuExports& mmu) {
    // Every low address byte, under upper bits of several kinds: 0-3 are
    // the lanes, everything else (8 and 0x80-0x83 among them) returns 255
    // and changes nothing, reads and writes alike.
    MmuRig rig(mmu);
    for (uint32_t upper : {0x00000000u, 0x00000100u, 0xABCDEF00u, 0xFFFFFF00u}) {
        for (uint32_t lane = 0; lane < 256; ++lane) {
            const uint32_t address = upper | lane;
            const std::string what = "lane byte " + hex32(address);
            rig.set_dirbase(0x44332211);
            if (lane < 4) {
                rig.expect_value(what + ", read", rig.call(address, 0xFFFFFFFF, ACC_CTRL | ACC_READ),
                                 0x11 * (lane + 1));
                rig.expect_value(what + ", write", rig.call(address, 0xA5, ACC_CTRL), 0);
                const uint32_t shift = 8 * lane;
                rig.expect_value(what + ": dirbase after the write", read_dirbase(mmu),
                                 (0x44332211u & ~(0xFFu << shift)) | (0xA5u << shift));
            } else {
                rig.expect_value(what + ", read", rig.call(address, 0, ACC_CTRL | ACC_READ), 255);
                rig.expect_value(what + ", write", rig.call(address, 0xA5, ACC_CTRL), 255);
                rig.expect_value(what + ": dirbase afterwards", read_dirbase(mmu), 0x44332211);
            }
        }
    }
    if (!rig.host.trace.empty()) {
        rig.result.add_case("control-register accesses called the host", {}, hostkit::describe(rig.host.trace));
    }
    return rig.outcome();
}

CheckResult every_directory_slot(const MmuExports& mmu) {
    // Each of the 1024 slots with an entry of its own, over a handful of
    // tables, and a table entry that allows one kind of access and not the
    // other: a read and a write through each slot, so each slot's
    // permission check and write-back are seen.  Every eighth slot is
    // absent.
    MmuRig rig(mmu);
    rig.set_dirbase(0x00100000);
    for (uint32_t slot = 0; slot < kEntriesPerTable; ++slot) {
        const uint32_t table = 0x00200000 + 0x400 * (slot % 5);
        const uint32_t index = (slot * 37) % kEntriesPerTable;
        const uint32_t va = page_address(slot, index) | (slot % 4096);
        const uint32_t pte = 0x00300000 | (slot % 3 == 0 ? 0x5u : slot % 3 == 1 ? 0x3u : 0x1u);
        rig.map(va, table, pte);
        if (slot % 8 == 7) {
            rig.memory().write32(directory_entry_address(0x00100000, page_address(slot, 0)), table | 0x3FE);
        }
        const std::string what = "directory slot " + std::to_string(slot);
        rig.expect(what + ", read", va, 0, kRead);
        rig.expect(what + ", write", va, 0x3C, kWrite);
    }
    return rig.outcome();
}

CheckResult every_table_slot(const MmuExports& mmu) {
    // Each of the 1024 entries of one table, with permissions that vary
    // from entry to entry, some absent.
    MmuRig rig(mmu);
    rig.set_dirbase(0x00100000);
    for (uint32_t index = 0; index < kEntriesPerTable; ++index) {
        const uint32_t va = page_address(0x2A7u, index) | (index * 3 % 4096);
        const uint32_t perms[] = {0x7, 0x5, 0x3, 0x1, 0x6, 0x17, 0xF5};
        rig.map(va, 0x00204C00, 0x00300000 | perms[index % 7]);
        const std::string what = "table slot " + std::to_string(index);
        rig.expect(what + ", read", va, 0, kRead);
        rig.expect(what + ", write", va, 0x3C, kWrite);
    }
    return rig.outcome();
}

}  // namespace contract
