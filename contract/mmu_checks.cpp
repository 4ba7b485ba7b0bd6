// The MMU plug-in's contract, check by check.  Each check drives the
// plug-in through a recording host and compares results, the whole bus and
// fault trace and the memory afterwards, either with the contract model or
// with a trace written out by hand.
#include <array>

#include "checks.h"
#include "hostkit/host_binding.h"
#include "mmu_check_parts.h"
#include "mmu_rig.h"

namespace contract {

namespace {

using hostkit::Event;
using hostkit::Trace;

// The start of every walk that reaches a table entry: the reads of the
// directory entry at directory_at, then of the table entry at table_at.
Trace walk_reads(uint32_t directory_at, uint32_t table_at) {
    Trace trace;
    contract::append_pagewarden_entry_reads(trace, directory_at);
    contract::append_pagewarden_entry_reads(trace, table_at);
    return trace;
}

// Writes the directory entry pde at directory_at and the table entry pte
// at table_at, and returns the reads a walk through them starts with.
Trace lay_out_walk(MmuRig& rig, uint32_t directory_at, uint32_t pde, uint32_t table_at, uint32_t pte) {
    rig.memory().write32(directory_at, pde);
    rig.memory().write32(table_at, pte);
    return walk_reads(directory_at, table_at);
}

void expect_no_calls(MmuRig& rig, std::string_view what) {
    if (!rig.host.trace.empty()) {
        rig.result.add_case(std::string(what) + " called the host", {}, hostkit::describe(rig.host.trace));
        rig.host.trace.clear();
    }
}

CheckResult dirbase_at_load(const MmuExports& mmu) {
    // The first calls into a freshly loaded library: each check runs in a
    // process of its own, so this is the load-time state.  Control-register
    // reads work before binding, and call nothing: not before the host is
    // bound, nor once it is, while dirbase is still the one the library
    // started with (the value then is init-keeps-dirbase's affair).
    hostkit::RecordingHost host;
    CheckResult result;
    if (const uint32_t dirbase = read_dirbase(mmu); dirbase != 0) {
        result.add_case("dirbase reads " + hex32(dirbase) + " when the library is loaded, expected 0x00000000", {});
    }
    mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    if (!host.trace.empty()) {
        result.add_case("binding called the host", {}, hostkit::describe(host.trace));
        host.trace.clear();
    }
    read_dirbase(mmu);
    if (!host.trace.empty()) {
        result.add_case("control-register reads called the host", {}, hostkit::describe(host.trace));
    }
    return result;
}

CheckResult dirbase_lanes(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0);
    const std::array<uint32_t, 4> data{0x111, 0x122, 0x133, 0x144};
    for (uint32_t lane = 0; lane < 4; ++lane) {
        rig.expect_value("write of lane " + std::to_string(lane), rig.call(lane, data[lane], ACC_CTRL), 0);
    }
    rig.expect_value("dirbase after writing lanes 0-3", read_dirbase(mmu), 0x44332211);
    for (uint32_t lane = 0; lane < 4; ++lane) {
        rig.expect_value("read of lane " + std::to_string(lane), rig.call(lane, 0, ACC_CTRL | ACC_READ),
                         0x11 * (lane + 1));
    }
    // The upper 24 bits of the address and the data of a read play no part.
    rig.expect_value("read at 0xabcdef01", rig.call(0xABCDEF01, 0xFFFFFFFF, ACC_CTRL | ACC_READ), 0x22);
    rig.expect_value("read at 0x102", rig.call(0x102, 0, ACC_CTRL | ACC_READ), 0x33);
    // Every other flag bit is ignored: 0xFFFFFFFE is a write, 0xFFFFFFFF a read.
    rig.expect_value("write with flags 0xfffffffe", rig.call(0x01, 0x99, 0xFFFFFFFE), 0);
    rig.expect_value("read with flags 0xffffffff", rig.call(0x01, 0, 0xFFFFFFFF), 0x99);
    rig.expect_value("dirbase after the write with flags 0xfffffffe", read_dirbase(mmu), 0x44339911);
    // Only the low byte of the data lands, and only in its own lane.
    rig.expect_value("write of 0x1ff to lane 1", rig.call(1, 0x1FF, ACC_CTRL), 0);
    rig.expect_value("write of 0xffffff00 to lane 0", rig.call(0, 0xFFFFFF00, ACC_CTRL), 0);
    rig.expect_value("dirbase after writing wide data", read_dirbase(mmu), 0x4433FF00);
    expect_no_calls(rig, "control-register accesses");
    return rig.outcome();
}

CheckResult dirbase_lane_range(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x44332211);
    for (uint32_t address : {4u, 5u, 0xFFu, 0x104u, 0xFFFFFFFFu}) {
        rig.expect_value("read of lane " + hex32(address), rig.call(address, 0, ACC_CTRL | ACC_READ), 255);
        rig.expect_value("write of lane " + hex32(address), rig.call(address, 0xAB, ACC_CTRL), 255);
        rig.expect_value("dirbase after lane " + hex32(address), read_dirbase(mmu), 0x44332211);
    }
    expect_no_calls(rig, "out-of-range lanes");
    return rig.outcome();
}

CheckResult init_keeps_dirbase(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x12345678);
    mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    rig.expect_value("dirbase after rebinding", read_dirbase(mmu), 0x12345678);
    expect_no_calls(rig, "binding");
    return rig.outcome();
}

CheckResult attribute_page_write(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.memory().write32(0x100C, 0x00002C01);  // table at 0x2C00, not 0x2000
    rig.memory().write32(0x2C0C, 0x500070E7);  // present, writable, readable, attribute 3

    Trace trace = walk_reads(0x100C, 0x2C0C);
    hostkit::append_entry_writes(trace, 0x2C0C, 0x500070F7);
    trace.push_back(Event::bus(0x50007456, 0x77, 0x83000000));
    rig.expect_exactly("write through an attribute-3 page", 0x00C03456, 0x77, 0x00F00000, trace,
                       noisy_bus.write_result);
    rig.expect_value("table entry afterwards", rig.memory().read32(0x2C0C), 0x500070F7);

    // Attribute code 1, accessed bit not yet set either.
    rig.memory().write32(0x2C0C, 0x50007063);
    trace.resize(8);
    hostkit::append_entry_writes(trace, 0x2C0C, 0x50007073);
    trace.push_back(Event::bus(0x50007456, 0x77, 0x81000000));
    rig.expect_exactly("write through an attribute-1 page", 0x00C03456, 0x77, 0x00F00000, trace,
                       noisy_bus.write_result);
    return rig.outcome();
}

CheckResult directory_miss(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    // Every bit but present: nothing of it may count.
    rig.memory().write32(0x100C, 0xFFFFFFFE);
    Trace trace;
    contract::append_pagewarden_entry_reads(trace, 0x100C);
    trace.push_back(Event::fault(0x00C03456));
    rig.host.fault_result = 0xFFFFFFFF;
    rig.expect_exactly("read with the directory entry absent", 0x00C03456, 0x1234, kRead, trace, 0);
    rig.expect_exactly("write with the directory entry absent", 0x00C03456, 0x1234, kWrite, trace, 0);
    return rig.outcome();
}

CheckResult table_miss_and_permissions(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    struct Case {
        const char* what;
        uint32_t pte;
        uint32_t flags;
    };
    const Case cases[] = {
        {"read with the table entry absent", 0xFFFFFFFE, kRead},
        {"write with the table entry absent", 0xFFFFFFFE, kWrite},
        {"write to a read-only page", 0x30000005, kWrite},
        {"read from a write-only page", 0x30000003, kRead},
        {"read from a page with neither permission", 0x30000F01, kRead},
        {"write to a page with neither permission", 0x30000F01, kWrite},
    };
    for (const Case& c : cases) {
        Trace trace = lay_out_walk(rig, 0x100C, 0x00002C01, 0x2C0C, c.pte);
        trace.push_back(Event::fault(0x00C03456));
        rig.expect_exactly(c.what, 0x00C03456, 0x55, c.flags, trace, 0);
        rig.expect_value(std::string(c.what) + ": table entry afterwards", rig.memory().read32(0x2C0C), c.pte);
    }
    return rig.outcome();
}

CheckResult independent_permissions(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x8000);
    rig.map(0x00400000, 0x9000, 0x00100003);  // write-only
    rig.map(0x00401000, 0x9000, 0x00101005);  // read-only
    rig.map(0x00402000, 0x9000, 0x00102007);  // both
    rig.expect("write to a write-only page", 0x00400010, 0xAA, kWrite);
    rig.expect("read from a write-only page", 0x00400010, 0, kRead);
    rig.expect("read from a read-only page", 0x00401020, 0, kRead);
    rig.expect("write to a read-only page", 0x00401020, 0xBB, kWrite);
    rig.expect("write to a read-write page", 0x00402030, 0xCC, kWrite);
    rig.expect("read from a read-write page", 0x00402030, 0, kRead);
    return rig.outcome();
}

CheckResult accessed_bit(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    // Bits 3 and 8-11 are set and must survive the write-back.
    Trace trace = lay_out_walk(rig, 0x100C, 0x00002C01, 0x2C0C, 0x12345F0F);
    hostkit::append_entry_writes(trace, 0x2C0C, 0x12345F1F);
    trace.push_back(Event::bus(0x12345456, 0, kRead));
    rig.expect_exactly("first read of a page", 0x00C03456, 0, kRead, trace, noisy_bus.read_result(0));
    rig.expect_value("table entry after the first read", rig.memory().read32(0x2C0C), 0x12345F1F);

    trace.erase(trace.begin() + 8, trace.begin() + 12);
    trace.back() = Event::bus(0x12345456, 0, kRead);
    rig.expect_exactly("second read of the page", 0x00C03456, 0, kRead, trace, noisy_bus.read_result(0));

    // The first access that sets the bit may be a write, too.
    rig.memory().write32(0x2C0C, 0x12345F0B);
    rig.expect("first write of a page", 0x00C03456, 0x42, kWrite);
    rig.expect_value("table entry after the first write", rig.memory().read32(0x2C0C), 0x12345F1B);
    rig.expect("second write of the page", 0x00C03456, 0x43, kWrite);
    return rig.outcome();
}

CheckResult final_flags(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.memory().write32(0x100C, 0x00002C01);
    for (uint32_t caller : {0x00000000u, 0x00F00000u, 0x80000000u, 0x03000000u, 0xFFFFFFFCu}) {
        for (uint32_t kind : {kRead, kWrite}) {
            const uint32_t flags = caller | kind;
            // Without the attribute the caller's flags go through as they are.
            rig.memory().write32(0x2C0C, 0x700000D7);  // attribute 3 but not enabled
            Trace trace = walk_reads(0x100C, 0x2C0C);
            trace.push_back(Event::bus(0x70000456, 0x66, flags));
            // A read returns the byte an earlier write left there.
            const uint32_t result =
                kind == kRead ? noisy_bus.read_result(rig.memory().read8(0x70000456)) : noisy_bus.write_result;
            rig.expect_exactly("access to a page without the attribute", 0x00C03456, 0x66, flags, trace, result);
            // With it they are replaced by the mark and the code.
            for (uint32_t code = 0; code < 4; ++code) {
                rig.memory().write32(0x2C0C, 0x70000037 | (code << 6));
                trace.back() = Event::bus(0x70000456, 0x66, kind | 0x80000000u | (code << 24));
                rig.expect_exactly("access to a page with attribute " + std::to_string(code), 0x00C03456, 0x66, flags,
                                   trace, result);
            }
        }
    }
    return rig.outcome();
}

CheckResult final_result_whole(const MmuExports& mmu) {
    // The bus answers with every bit set above the byte, reads and writes.
    MmuRig rig(mmu, hostkit::BusBehaviour{0xFFFFFF00u, 0xFEDCBA98u});
    rig.set_dirbase(0x1000);
    rig.map(0x00C03000, 0x2C00, 0x40000017);
    rig.memory().write8(0x40000456, 0x3C);
    Trace trace = walk_reads(0x100C, 0x2C0C);
    // The caller's data reaches the bus on a read as well.
    trace.push_back(Event::bus(0x40000456, 0xCAFEF00D, kRead));
    rig.expect_exactly("read", 0x00C03456, 0xCAFEF00D, kRead, trace, 0xFFFFFF3C);
    trace.back() = Event::bus(0x40000456, 0xCAFEF00D, kWrite);
    rig.expect_exactly("write", 0x00C03456, 0xCAFEF00D, kWrite, trace, 0xFEDCBA98);
    return rig.outcome();
}

CheckResult entry_bytes_only(const MmuExports& mmu) {
    // Table reads come back with all upper bits set; only the byte counts.
    MmuRig rig(mmu, hostkit::BusBehaviour{0xFFFFFF00u, 0});
    rig.set_dirbase(0x1000);
    rig.map(0x00C03000, 0x2C00, 0x40000007);
    rig.expect("read of a mapped page", 0x00C03456, 0, kRead);
    rig.map(0x00C04000, 0x2C00, 0x40001000);  // absent, whatever the noise says
    rig.expect("read of an absent page", 0x00C04456, 0, kRead);
    return rig.outcome();
}

CheckResult unaligned_dirbase(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1001);
    Trace trace = lay_out_walk(rig, 0x100D, 0x00002C01, 0x2C0C, 0x60000017);
    trace.push_back(Event::bus(0x60000456, 0, kRead));
    rig.expect_exactly("read with dirbase 0x1001", 0x00C03456, 0, kRead, trace, noisy_bus.read_result(0));
    return rig.outcome();
}

CheckResult table_alignment(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    // Bits 10 and 11 of the directory entry place the table in 1 KiB steps;
    // bits 1-9 are ignored.
    for (uint32_t pde : {0x00002001u, 0x00002401u, 0x00002801u, 0x00002C01u, 0x00002FFFu}) {
        rig.memory().write32(0x100C, pde);
        rig.memory().write32((pde & 0xFFFFFC00u) + 0xC, 0x50000017 | (pde & 0xC00u) << 2);
        rig.expect("table at " + hex32(pde & 0xFFFFFC00u), 0x00C03456, 0, kRead);
    }
    return rig.outcome();
}

CheckResult address_edges(const MmuExports& mmu) {
    MmuRig rig(mmu);
    // The highest address uses directory entry 1023, table entry 1023 and
    // offset 0xfff.
    rig.set_dirbase(0x10000);
    rig.map(0xFFFFFFFF, 0x20000, 0x0ABCD007);
    Trace trace = walk_reads(0x10000 + 4 * 1023, 0x20000 + 4 * 1023);
    hostkit::append_entry_writes(trace, 0x20FFC, 0x0ABCD017);
    trace.push_back(Event::bus(0x0ABCDFFF, 0, kRead));
    rig.expect_exactly("read of 0xffffffff", 0xFFFFFFFF, 0, kRead, trace, noisy_bus.read_result(0));

    // Entry addresses wrap modulo 2^32: the directory straddles the top of
    // memory, and so does a table placed in the last kilobyte.
    rig.memory() = hostkit::SparseMemory{};
    rig.set_dirbase(0xFFFFFFFE);
    rig.memory().write32(0xFFFFFFFE, 0xFFFFFC01);
    rig.memory().write32(0x00000BFC, 0x00005007);  // 0xfffffc00 + 4 * 1023, wrapped
    rig.expect("read through entries that wrap", 0x003FF123, 0, kRead);
    rig.expect("write through entries that wrap", 0x003FF124, 0x99, kWrite);
    return rig.outcome();
}

CheckResult no_translation_cache(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.map(0x00400000, 0x3000, 0x00100017);
    rig.expect("read of a page", 0x00400004, 0, kRead);
    rig.memory().write32(0x3000, 0x00200017);
    rig.expect("read after its frame moved", 0x00400004, 0, kRead);
    // The host clears the accessed bit the last write-back set: the entry
    // is as it was before, and the next access writes it back again.
    rig.memory().write32(0x3000, 0x00200007);
    rig.expect("read after the host cleared the accessed bit", 0x00400004, 0, kRead);
    // The identical access (address, data, flags and dirbase) finding the
    // identical entry once more, as a host that ages its pages by clearing
    // the bit makes it: it writes back every time, whatever it did last.
    rig.memory().write32(0x3000, 0x00200007);
    rig.expect("the same read after the host cleared the bit once more", 0x00400004, 0, kRead);
    rig.memory().write32(0x3000, 0x00200007);
    rig.expect("write after the host cleared it again", 0x00400008, 0x5A, kWrite);
    rig.memory().write32(0x3000, 0x00200007);
    rig.expect("the same write after the host cleared the bit once more", 0x00400008, 0x5A, kWrite);
    rig.memory().write32(0x3000, 0x00200013);
    rig.expect("read after its read permission went", 0x00400004, 0, kRead);
    rig.memory().write32(0x1004, 0x00003000);
    rig.expect("write after its directory entry went", 0x00400004, 0, kWrite);
    // A second directory whose slot 1 maps the same page elsewhere.
    rig.memory().write32(0x5004, 0x00006001);
    rig.memory().write32(0x6000, 0x00300017);
    rig.set_dirbase(0x5000);
    rig.expect("read after dirbase moved", 0x00400004, 0, kRead);
    return rig.outcome();
}

// A second host, to see that rebinding replaces both functions: the calls
// it is given land in the trace bound to it.
struct SecondHost;
using SecondBinding = hostkit::HostBinding<Trace, SecondHost>;
uint32_t PAGEWARDEN_CALL second_bus(uint32_t address, uint32_t data, uint32_t flags) {
    SecondBinding::current().push_back(Event::bus(address, data, flags));
    return 0;
}
uint32_t PAGEWARDEN_CALL second_fault(uint32_t address) {
    SecondBinding::current().push_back(Event::fault(address));
    return 0;
}

CheckResult rebinding(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.map(0x00C03000, 0x2C00, 0x40000017);
    Trace seen;
    const SecondBinding::Scope second(seen);
    mmu.init(&second_bus, &second_fault);
    rig.call(0x00C03456, 0, kRead);  // the second host's memory is all zero: a directory miss
    Trace expected;
    contract::append_pagewarden_entry_reads(expected, 0x100C);
    expected.push_back(Event::fault(0x00C03456));
    if (const std::string d = walk_difference(expected, seen); !d.empty()) {
        rig.result.add_case("after rebinding, the new host saw", {}, d);
    }
    expect_no_calls(rig, "an access after rebinding to another host");
    mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    rig.expect("read after binding the first host again", 0x00C03456, 0, kRead);
    return rig.outcome();
}

CheckResult every_table_entry_byte(const MmuExports& mmu) {
    // Every value of the low 8 bits of the table entry (present, write, read,
    // bit 3, accessed, attribute enable, attribute code) with reads and
    // writes, plain and with every other caller flag set, with the directory
    // entry present and absent; the expected trace comes from the model.
    MmuRig rig(mmu);
    for (uint32_t directory_present = 0; directory_present < 2; ++directory_present) {
        for (uint32_t low = 0; low < 256; ++low) {
            for (uint32_t kind : {kRead, kWrite}) {
                for (uint32_t caller : {0u, 0xFFFFFFFCu}) {
                    rig.memory() = hostkit::SparseMemory{};
                    rig.set_dirbase(0x00012340);
                    rig.memory().write32(0x00012340 + 4 * 0x48, 0x00ABC400 | 0x3FE | directory_present);
                    rig.memory().write32(0x00ABC400 + 4 * 0x345, 0x9876A500 | low);
                    rig.expect("entry low byte " + hex32(low) + (directory_present ? "" : ", directory absent"),
                               0x12345678, 0x000000A7, kind | caller);
                }
            }
        }
    }
    return rig.outcome();
}

constexpr MmuCheck checks[] = {
    // First: in a process that runs the list in order, the only check that
    // sees the library as loaded.
    {"dirbase-at-load", "dirbase is 0 when the library is loaded", Scope::Contract, dirbase_at_load},
    {"dirbase-lanes", "control-register lanes 0-3 read and write the bytes of dirbase and call nothing",
     Scope::Contract, dirbase_lanes},
    {"dirbase-lane-range", "a lane above 3 returns 255 and changes nothing", Scope::Contract, dirbase_lane_range},
    {"init-keeps-dirbase", "binding leaves dirbase as it was", Scope::Contract, init_keeps_dirbase},
    {"attribute-page-write", "a write through an attribute page: walk, write-back and final flags", Scope::Contract,
     attribute_page_write},
    {"directory-miss", "an absent directory entry: four reads, then one fault, result 0", Scope::Contract,
     directory_miss},
    {"table-miss-and-permissions",
     "an absent table entry or a missing permission: eight reads, one fault, no write-back", Scope::Contract,
     table_miss_and_permissions},
    {"independent-permissions", "read and write permissions are separate bits", Scope::Contract,
     independent_permissions},
    {"accessed-bit", "the first access sets the accessed bit, keeping bits 3 and 8-11; later ones write nothing",
     Scope::Contract, accessed_bit},
    {"final-flags", "the caller's flags pass unchanged, or are replaced by the attribute mark and code",
     Scope::Contract, final_flags},
    {"final-result-whole", "the final access gets the caller's data and returns the bus result whole", Scope::Contract,
     final_result_whole},
    {"entry-bytes-only", "table reads use only the low 8 bits of the bus result", Scope::Contract, entry_bytes_only},
    {"unaligned-dirbase", "dirbase is used with no alignment", Scope::Contract, unaligned_dirbase},
    {"table-alignment", "a page table may start at any multiple of 1 KiB", Scope::Contract, table_alignment},
    {"address-edges", "the top address and entry addresses wrap modulo 2^32", Scope::Contract, address_edges},
    {"no-translation-cache",
     "every access walks afresh and writes the accessed bit back whenever it finds it clear, the identical "
     "access again too",
     Scope::Contract, no_translation_cache},
    {"rebinding", "binding again replaces both host functions", Scope::Contract, rebinding},
    {"every-table-entry-byte", "every low byte of the table entry with each access kind", Scope::Contract,
     every_table_entry_byte},
    {"wrap-directory-entry", "the directory-entry address dirbase + 4 * index is taken modulo 2^32", Scope::Contract,
     wrap_directory_entry},
    {"wrap-entry-bytes", "an entry's byte addresses +0 .. +3 are taken modulo 2^32", Scope::Contract, wrap_entry_bytes},
    {"wrap-table-entry", "the table-entry address table + 4 * index is taken modulo 2^32, write-back too",
     Scope::Contract, wrap_table_entry},
    {"wrap-physical", "the physical address frame | offset reaches the top of the 32-bit space", Scope::Contract,
     wrap_physical},
    {"every-lane-byte", "every low address byte picks lane 0-3 or returns 255, whatever the upper 24 bits",
     Scope::Contract, every_lane_byte},
    {"every-directory-slot", "each of the 1024 directory slots is walked and permission-checked on its own",
     Scope::Contract, every_directory_slot},
    {"every-table-slot", "each of the 1024 entries of a table is walked and permission-checked on its own",
     Scope::Contract, every_table_slot},
    {"random-differential",
     "a million random accesses, control-register calls, table changes and rebindings match the model", Scope::Contract,
     random_differential},
    {"control-before-binding", "control-register accesses work before eZ80cpummuki_init and call nothing",
     Scope::Contract, control_before_binding},
    {"callbacks-on-callers-thread",
     "the bus and fault functions are called on the caller's thread and inside the call, never from a thread of the "
     "library's or after the call returned",
     Scope::Contract, callbacks_on_callers_thread},
    watch_check<MmuCheck, Watch::Io>(),
    watch_check<MmuCheck, Watch::ThreadsOrTimers>(),
    watch_check<MmuCheck, Watch::Environment>(),
    {"entry-read-order", "pagewarden also reads each entry's bytes at +2, +3, +1, +0", Scope::Choice, entry_read_order},
    {"unbound-access", "pagewarden also returns 0 and calls nothing from a translated access with no bus bound",
     Scope::Choice, unbound_access},
    {"null-fault-function", "pagewarden also walks with a null fault function and returns 0 on a miss", Scope::Choice,
     null_fault_function},
    {"callback-rebinding", "pagewarden also lets a rebinding from inside a callback take effect from the next access",
     Scope::Choice, callback_rebinding},
    {"callback-dirbase", "pagewarden also lets a dirbase write from inside a callback take effect from the next access",
     Scope::Choice, callback_dirbase},
};

}  // namespace

std::span<const MmuCheck> mmu_checks() { return checks; }

}  // namespace contract
