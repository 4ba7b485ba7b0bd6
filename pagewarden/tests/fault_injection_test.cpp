// The plug-in under a host that misbehaves or acts from inside its own
// callbacks: a bus that floats (all ones) or puts garbage in the upper bits,
// rebinding and dirbase writes from inside the bus and fault functions, and
// page tables that point into themselves.
//
// What the plug-in owes a host that acts from inside a callback:
// - rebinding takes effect from the next call of eZ80cpummuki; the access
//   in progress finishes its walk, write-back and final access through the
//   functions bound when it began, and calls none of the new ones;
// - a dirbase write takes effect at once for control-register reads, but the
//   access in progress computed its directory-entry address when it began
//   and does not look at dirbase again;
// - memory the host changes is seen by every later byte read: nothing is
//   read twice or cached, and the write-back is the entry as read, with the
//   accessed bit set.
#include <gtest/gtest.h>

#include <functional>

#include "contract/checks.h"
#include "contract/mmu_rig.h"
#include "contract/pagewarden_reads.h"
#include "hostkit/plugin_library.h"
#include "hostkit/recording_host.h"

namespace {

using hostkit::Event;
using hostkit::Trace;

// A second host to rebind to: its memory is all zero, so every access it
// sees is a directory miss.
struct OtherHost {
    static inline Trace trace;
    static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags) {
        trace.push_back(Event::bus(address, data, flags));
        return 0;
    }
    static uint32_t PAGEWARDEN_CALL fault(uint32_t address) {
        trace.push_back(Event::fault(address));
        return 0;
    }
};

// The active recording host's bus, running an action from inside its call
// number `at` (0 = the first call of the access), after the access to memory.
struct ActingBus {
    static inline int calls = 0;
    static inline int at = -1;
    static inline std::function<void()> action;
    static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags) {
        const uint32_t result = hostkit::RecordingHost::bus(address, data, flags);
        if (calls++ == at && action) {
            action();
        }
        return result;
    }
    static void arm(int call, std::function<void()> what) {
        calls = 0;
        at = call;
        action = std::move(what);
    }
};

// The active recording host's bus with different garbage above the byte in
// every result, remembering what it returned last.
struct GarbageBus {
    static inline uint32_t (*garbage)(uint32_t n) = nullptr;
    static inline uint32_t n = 0;
    static inline uint32_t last = 0;
    static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags) {
        const uint32_t byte = hostkit::RecordingHost::bus(address, data, flags) & 0xFFu;
        const uint32_t g = garbage(++n);
        last = (flags & ACC_READ) ? (g & ~0xFFu) | byte : g;
        return last;
    }
};

class FaultInjection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(contract::load_mmu(PAGEWARDEN_PATH, &plugin, &error)) << error;
        mmu = plugin.exports;
    }
    static void TearDownTestSuite() { plugin = {}; }

    void SetUp() override {
        OtherHost::trace.clear();
        ActingBus::arm(-1, nullptr);
    }

    static void set_dirbase(uint32_t value) { contract::write_dirbase(mmu, value); }
    static uint32_t dirbase() { return contract::read_dirbase(mmu); }

    // Directory at 0x1000; 0x00c03000 maps to frame 0x40000000 through the
    // table at 0x2c00, readable and writable, accessed bit clear.
    static void map_one_page(hostkit::RecordingHost& host) {
        host.memory.write32(0x100C, 0x00002C01);
        host.memory.write32(0x2C0C, 0x40000007);
        set_dirbase(0x1000);
    }
    // The calls of a read of 0x00c03456 on that map, accessed bit clear.
    static Trace first_read_of_the_page() {
        Trace t;
        contract::append_pagewarden_entry_reads(t, 0x100C);
        contract::append_pagewarden_entry_reads(t, 0x2C0C);
        hostkit::append_entry_writes(t, 0x2C0C, 0x40000017);
        t.push_back(hostkit::read_call(0x40000456));
        return t;
    }

    inline static contract::LoadedMmu plugin;
    inline static contract::MmuExports mmu;
};

TEST_F(FaultInjection, FloatingBusReadsEveryEntryAsAllOnes) {
    // Nothing answers: every read is 0xffffffff, so both entries are present
    // with every permission, the accessed bit and attribute code 3, the table
    // starts at 0xfffffc00 and the frame at 0xfffff000.
    hostkit::RecordingHost host;
    mmu.init(
        [](uint32_t address, uint32_t data, uint32_t flags) {
            hostkit::RecordingHost::bus(address, data, flags);  // for the trace only
            return 0xFFFFFFFFu;
        },
        &hostkit::RecordingHost::fault);
    set_dirbase(0x1000);
    struct Case {
        uint32_t address, flags;
        uint32_t directory_entry_at, table_entry_at, physical, final_flags;
    };
    const Case cases[] = {
        {0x00C03456, 0x00F00000, 0x100C, 0xFFFFFC0C, 0xFFFFF456, 0x83000000},
        {0x00C03456, 0xFFFFFFFD, 0x100C, 0xFFFFFC0C, 0xFFFFF456, 0x83000001},
        {0xFFFFFFFF, ACC_READ, 0x1FFC, 0x00000BFC, 0xFFFFFFFF, 0x83000001},  // the table entry wraps
        {0x00000000, 0, 0x1000, 0xFFFFFC00, 0xFFFFF000, 0x83000000},
    };
    for (const Case& c : cases) {
        host.trace.clear();
        Trace want;
        contract::append_pagewarden_entry_reads(want, c.directory_entry_at);
        contract::append_pagewarden_entry_reads(want, c.table_entry_at);
        want.push_back(Event::bus(c.physical, 0x5A, c.final_flags));
        EXPECT_EQ(mmu.access(c.address, 0x5A, c.flags), 0xFFFFFFFFu) << hostkit::hex32(c.address);
        EXPECT_EQ(hostkit::trace_difference(want, host.trace), "") << hostkit::hex32(c.address);
    }
}

TEST_F(FaultInjection, GarbageAboveTheByteChangingEveryCallReachesOnlyTheCaller) {
    // Each bus result carries different garbage in bits 8-31.  The walk must
    // be the one a clean bus gives, and the result exactly what the final
    // call returned.
    uint32_t (*const generators[])(uint32_t) = {
        [](uint32_t) { return 0xFFFFFF00u; },
        [](uint32_t) { return 0x00000100u; },  // the bit next to the byte
        [](uint32_t n) { return n * 0x9E3779B1u; },
        [](uint32_t n) { return n & 1 ? 0xFFFFFFFFu : 0x00000000u; },
    };
    struct Layout {
        const char* what;
        uint32_t pde, pte, flags;
    };
    const Layout layouts[] = {
        {"first read", 0x00002C01, 0x40000007, ACC_READ},
        {"first write with attribute 2", 0x00002C01, 0x400000A3, 0x00F00000},
        {"accessed page read", 0x00002C01, 0x40000017, ACC_READ},
        {"directory entry absent, other bits of its byte set", 0x00002CFE, 0x40000017, ACC_READ},
        {"table entry absent", 0x00002C01, 0x400001FE, 0},
        {"write to a read-only page", 0x00002C01, 0x40000015, 0},
    };
    for (auto* generator : generators) {
        for (const Layout& l : layouts) {
            hostkit::RecordingHost host;
            host.memory.write32(0x100C, l.pde);
            host.memory.write32(0x2C0C, l.pte);
            set_dirbase(0x1000);
            contract::MmuModel model{0x1000};
            hostkit::SparseMemory expected_memory = host.memory;
            Trace want;
            const uint32_t clean = contract::model_access(model, expected_memory, {}, 0x00C03456, 0x33, l.flags, want);
            const bool faults = !want.empty() && want.back().kind == Event::Kind::Fault;

            GarbageBus::garbage = generator;
            GarbageBus::n = 0;
            mmu.init(&GarbageBus::bus, &hostkit::RecordingHost::fault);
            const uint32_t got = mmu.access(0x00C03456, 0x33, l.flags);
            EXPECT_EQ(hostkit::trace_difference(want, host.trace), "") << l.what;
            EXPECT_EQ(got, faults ? clean : GarbageBus::last) << l.what;
            EXPECT_TRUE(host.memory == expected_memory) << l.what;
        }
    }
}

TEST_F(FaultInjection, RebindingFromTheFaultFunctionTakesEffectOnTheNextAccess) {
    hostkit::RecordingHost host;
    map_one_page(host);
    mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    host.on_fault = [](uint32_t) { mmu.init(&OtherHost::bus, &OtherHost::fault); };

    Trace want;
    contract::append_pagewarden_entry_reads(want, 0x1010);
    want.push_back(Event::fault(0x01000000));
    EXPECT_EQ(mmu.access(0x01000000, 0, ACC_READ), 0u);
    EXPECT_EQ(hostkit::trace_difference(want, host.trace), "");
    EXPECT_EQ(OtherHost::trace, Trace{}) << "the new binding was called during the access that made it";

    // The next access goes wholly to the new host, where it misses too.
    host.trace.clear();
    EXPECT_EQ(mmu.access(0x00C03456, 0, ACC_READ), 0u);
    EXPECT_EQ(host.trace, Trace{});
    Trace other;
    contract::append_pagewarden_entry_reads(other, 0x100C);
    other.push_back(Event::fault(0x00C03456));
    EXPECT_EQ(hostkit::trace_difference(other, OtherHost::trace), "");
    EXPECT_EQ(dirbase(), 0x1000u);
}

TEST_F(FaultInjection, RebindingFromTheBusFinishesTheAccessOnTheOldBinding) {
    struct Case {
        const char* what;
        int at_call;
        busfn bus;
        faultfn fault;
    };
    const Case cases[] = {
        {"to another host in the first directory read", 0, &OtherHost::bus, &OtherHost::fault},
        {"to another host in a table read", 5, &OtherHost::bus, &OtherHost::fault},
        {"to another host in the write-back", 8, &OtherHost::bus, &OtherHost::fault},
        {"to another host in the final access", 12, &OtherHost::bus, &OtherHost::fault},
        {"to nothing in a directory read", 3, nullptr, nullptr},
        {"to nothing in the write-back", 10, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        hostkit::RecordingHost host;
        host.memory.write8(0x40000456, 0x6B);
        map_one_page(host);
        OtherHost::trace.clear();
        mmu.init(&ActingBus::bus, &hostkit::RecordingHost::fault);
        ActingBus::arm(c.at_call, [&] { mmu.init(c.bus, c.fault); });

        EXPECT_EQ(mmu.access(0x00C03456, 0, ACC_READ), 0x6Bu) << c.what;
        EXPECT_EQ(hostkit::trace_difference(first_read_of_the_page(), host.trace), "") << c.what;
        EXPECT_EQ(OtherHost::trace, Trace{}) << c.what;

        host.trace.clear();
        mmu.access(0x00C03456, 0, ACC_READ);
        EXPECT_EQ(host.trace, Trace{}) << c.what << ": the old binding was still called afterwards";
        EXPECT_EQ(OtherHost::trace.size(), c.bus ? 5u : 0u) << c.what;
    }
}

TEST_F(FaultInjection, DirbaseWrittenFromTheFaultFunctionMovesTheNextWalk) {
    hostkit::RecordingHost host;
    map_one_page(host);
    host.memory.write32(0x200C, 0x00002C01);  // a second directory at 0x2000 with the same mapping
    mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    host.on_fault = [](uint32_t) { EXPECT_EQ(mmu.access(1, 0x20, ACC_CTRL), 0u); };

    Trace want;
    contract::append_pagewarden_entry_reads(want, 0x1010);
    want.push_back(Event::fault(0x01000000));
    EXPECT_EQ(mmu.access(0x01000000, 0, 0), 0u);
    EXPECT_EQ(hostkit::trace_difference(want, host.trace), "") << "nothing may follow the fault";
    EXPECT_EQ(dirbase(), 0x2000u);

    host.trace.clear();
    host.on_fault = nullptr;
    EXPECT_EQ(mmu.access(0x00C03456, 0, ACC_READ), 0u);
    Trace next = first_read_of_the_page();
    for (int k = 0; k < 4; ++k) {
        next[static_cast<size_t>(k)].address += 0x1000;  // the directory entry now comes from 0x200c
    }
    EXPECT_EQ(hostkit::trace_difference(next, host.trace), "");
}

TEST_F(FaultInjection, DirbaseWrittenDuringTheDirectoryReadLeavesThatAccessWhereItBegan) {
    // After the first byte of the directory entry has been read the host
    // moves the directory; the other three bytes still come from the entry
    // the access started on.
    hostkit::RecordingHost host;
    host.memory.write8(0x40000456, 0x6B);
    map_one_page(host);
    mmu.init(&ActingBus::bus, &hostkit::RecordingHost::fault);
    for (int at : {0, 2, 7}) {
        set_dirbase(0x1000);
        host.memory.write32(0x2C0C, 0x40000007);
        host.trace.clear();
        ActingBus::arm(at, [] { mmu.access(1, 0x50, ACC_CTRL); });
        EXPECT_EQ(mmu.access(0x00C03456, 0, ACC_READ), 0x6Bu) << "at call " << at;
        EXPECT_EQ(hostkit::trace_difference(first_read_of_the_page(), host.trace), "") << "at call " << at;
        EXPECT_EQ(dirbase(), 0x5000u);
    }
}

TEST_F(FaultInjection, HostChangingAnEntryBetweenItsByteReadsIsSeenByteByByte) {
    // The host rewrites the whole table entry after the first of its four
    // byte reads (byte 2).  The entry is assembled from what each read saw,
    // and written back as assembled, not read again.
    hostkit::RecordingHost host;
    map_one_page(host);  // 0x40000007
    mmu.init(&ActingBus::bus, &hostkit::RecordingHost::fault);
    ActingBus::arm(4, [&] { host.memory.write32(0x2C0C, 0x5A6B7C15); });
    // Byte 2 (0x00) came before the change, bytes 3, 1, 0 after it:
    // 0x5a007c15 — present, readable, accessed: nothing written back.
    Trace want;
    contract::append_pagewarden_entry_reads(want, 0x100C);
    contract::append_pagewarden_entry_reads(want, 0x2C0C);
    want.push_back(hostkit::read_call(0x5A007456));
    mmu.access(0x00C03456, 0, ACC_READ);
    EXPECT_EQ(hostkit::trace_difference(want, host.trace), "");
}

TEST_F(FaultInjection, DirectoryThatIsItsOwnPageTable) {
    // Directory entry 3 points the table at the directory itself, and table
    // index 3 picks that same word: the entry is read twice as both levels,
    // and the accessed bit lands in the directory entry, which is this
    // access's table entry.
    contract::MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.memory().write32(0x100C, 0x00001007);  // present, writable, readable; table at 0x1000
    Trace want;
    contract::append_pagewarden_entry_reads(want, 0x100C);
    contract::append_pagewarden_entry_reads(want, 0x100C);
    hostkit::append_entry_writes(want, 0x100C, 0x00001017);
    want.push_back(hostkit::read_call(0x00001456));
    rig.expect_exactly("read through a directory used as its table", 0x00C03456, 0, ACC_READ, want,
                       contract::noisy_bus.read_result(0));
    rig.expect_value("the word that is both entries", rig.memory().read32(0x100C), 0x00001017);
    // Every other page of that slot goes through the directory's other words.
    rig.memory().write32(0x1010, 0x70000017);
    rig.expect("read of a neighbour page", 0x00C04010, 0, ACC_READ);
    EXPECT_EQ(contract::report_text(rig.result), "");
}

TEST_F(FaultInjection, PageWhoseFrameIsItsOwnTable) {
    // The page at 0x00c03000 is the page holding its own table entry: a write
    // at offset 0xc rewrites the entry's low byte.  With present cleared the
    // next access misses: no translation was kept.
    contract::MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.memory().write32(0x100C, 0x00002C01);
    rig.memory().write32(0x2C0C, 0x00002017);  // frame 0x2000 holds the table at 0x2c00
    rig.expect("write onto the page's own entry", 0x00C03C0C, 0x16, 0);
    rig.expect_value("entry after the write", rig.memory().read32(0x2C0C), 0x00002016);
    Trace miss;
    contract::append_pagewarden_entry_reads(miss, 0x100C);
    contract::append_pagewarden_entry_reads(miss, 0x2C0C);
    miss.push_back(Event::fault(0x00C03C0C));
    rig.expect_exactly("the next access", 0x00C03C0C, 0, ACC_READ, miss, 0);
    EXPECT_EQ(contract::report_text(rig.result), "");
}

}  // namespace
