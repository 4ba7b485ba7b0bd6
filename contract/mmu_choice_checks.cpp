// What pagewarden does where the contract leaves the choice to the
// plug-in, as checks a drop-in replacement for it must pass too: the order
// of an entry's byte reads, accesses with nothing bound, and a host that
// rebinds or moves dirbase from inside its own callbacks.  A plug-in that
// differs here still keeps the contract; these report what it did.
//
// The checks that call a plug-in with nothing bound make those calls
// themselves, with nothing of theirs in the way: a plug-in that calls a
// null function crashes inside its own call, and the crash is its answer.
#include "case_note.h"
#include "hostkit/host_binding.h"
#include "mmu_check_parts.h"
#include "mmu_rig.h"

namespace contract {

namespace {

using hostkit::Event;
using hostkit::Trace;

// A second host, to see which binding an access uses.  Its calls land in
// the trace bound to it; one made with none bound (a plug-in that keeps
// the function past the check) is answered and forgotten, as the check
// that bound it has ended.
struct OtherHost;
using OtherBinding = hostkit::HostBinding<Trace, OtherHost>;
uint32_t PAGEWARDEN_CALL other_bus(uint32_t address, uint32_t data, uint32_t flags) {
    if (Trace* other = OtherBinding::current_or_null()) {
        other->push_back(Event::bus(address, data, flags));
    }
    return 0;
}
uint32_t PAGEWARDEN_CALL other_fault(uint32_t address) {
    if (Trace* other = OtherBinding::current_or_null()) {
        other->push_back(Event::fault(address));
    }
    return 0;
}

// "+0, +1, +2, +3": the offsets of four reads from the lowest address among
// them, in the order they came.
std::string read_offsets(const std::vector<Call>& calls) {
    if (calls.size() < 4) {
        return {};
    }
    uint32_t base = calls[0].address;
    for (size_t k = 1; k < 4; ++k) {
        // The base is the read whose +0 .. +3 cover the four, modulo 2^32.
        if (calls[k].address - base > 3) {
            base = calls[k].address;
        }
    }
    std::string text;
    for (size_t k = 0; k < 4; ++k) {
        text += (k ? ", +" : "+") + std::to_string(calls[k].address - base);
    }
    return text;
}

void expect_trace(MmuRig& rig, const std::string& what, const Trace& expected, const Trace& actual) {
    if (const std::string d = walk_difference(expected, actual); !d.empty()) {
        rig.result.add_case(what, {}, d);
    }
}

}  // namespace

CheckResult entry_read_order(const MmuExports& mmu) {
    // Only the order of each entry's four reads is judged here: any other
    // difference is the contract checks' to report.
    MmuRig rig(mmu);
    CheckResult outcome;
    int entries = 0;
    const auto probe = [&](const std::string& what, uint32_t va, uint32_t data, uint32_t flags) {
        hostkit::SparseMemory memory = rig.memory();
        Trace expected;
        model_access(rig.model, memory, rig.host.behaviour, va, data, flags, expected);
        rig.host.trace.clear();
        rig.call(va, data, flags);
        const size_t at = first_reordered_entry(expected, rig.host.trace, &entries);
        if (at < rig.host.trace.size() && outcome.kept()) {
            outcome.actual = calls_of(rig.host.trace);
            outcome.expected = calls_of(expected);
            outcome.add_note("reads an entry's bytes at " +
                             read_offsets({outcome.actual.begin() + ptrdiff_t(at), outcome.actual.end()}) +
                             ", not +2, +3, +1, +0\n");
            outcome.add_case(DifferingCase{what + " (address " + hex32(va) + ")",
                                           {},
                                           hostkit::trace_difference(expected, rig.host.trace),
                                           outcome.expected,
                                           outcome.actual});
        }
        rig.memory() = memory;
    };
    rig.set_dirbase(0x1000);
    rig.map(0x00C03000, 0x2C00, 0x500070E7);
    probe("first write of a page", 0x00C03456, 0x77, kWrite);
    probe("read of the page", 0x00C03456, 0, kRead);
    probe("directory miss", 0x01003456, 0, kRead);
    probe("table miss", 0x00C04000, 0, kRead);
    rig.set_dirbase(0xFFFFFFFE);  // the directory entry straddles 2^32
    rig.map(0x00000123, 0x2C00, 0x50007007);
    probe("an entry across 2^32", 0x00000123, 0, kRead);
    if (outcome.kept() && entries == 0) {
        outcome.add_note("never read an entry's four bytes where the walk reads them, so their order is unknown\n");
    }
    return outcome;
}

CheckResult control_before_binding(const MmuExports& mmu) {
    // Nothing is bound here: in a process of its own this is the load-time
    // state.  A host that would record a stray call stands by, unbound.
    hostkit::RecordingHost host;
    CheckResult result;
    const auto expect = [&](const char* what, uint32_t value, uint32_t wanted) {
        if (value != wanted) {
            result.add_case(what, hex32(value) + ", expected " + hex32(wanted));
        }
    };
    const uint32_t before = read_dirbase(mmu);
    expect("write of lane 1", mmu.access(1, 0x2C, ACC_CTRL), 0);
    expect("write of lane 0", mmu.access(0, 0x00, ACC_CTRL), 0);
    expect("read of lane 1", mmu.access(1, 0, ACC_CTRL | ACC_READ), 0x2C);
    expect("read of lane 7", mmu.access(7, 0, ACC_CTRL | ACC_READ), 255);
    expect("write of lane 7", mmu.access(7, 0x99, ACC_CTRL), 255);
    expect("dirbase afterwards", read_dirbase(mmu), (before & 0xFFFF0000u) | 0x2C00u);
    if (!host.trace.empty()) {
        result.add_case("control-register accesses called the host", {}, hostkit::describe(host.trace));
    }
    return result;
}

CheckResult unbound_access(const MmuExports& mmu) {
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    rig.map(0x00C03000, 0x2C00, 0x40000017);
    struct Binding {
        const char* what;
        busfn bus;
        faultfn fault;
    };
    const Binding bindings[] = {
        {"with nothing bound", nullptr, nullptr},
        {"with a null bus function and a fault function", nullptr, &hostkit::RecordingHost::fault},
    };
    for (const Binding& b : bindings) {
        note_case(b.what);
        mmu.init(b.bus, b.fault);
        for (uint32_t flags : {kRead, kWrite, 0xFFFFFFFDu}) {
            for (uint32_t address : {0x00C03456u, 0xFFC00000u}) {
                rig.expect_value(std::string(b.what) + ", access to " + hex32(address) + " with flags " + hex32(flags),
                                 mmu.access(address, 0x12, flags), 0);
            }
        }
        if (!rig.host.trace.empty()) {
            rig.result.add_case(std::string(b.what) + ", translated accesses called the host", {},
                                hostkit::describe(rig.host.trace));
            rig.host.trace.clear();
        }
        rig.expect_value(std::string(b.what) + ": dirbase afterwards", read_dirbase(mmu), 0x1000);
    }
    // Binding a host afterwards works as usual.
    mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    rig.expect("read after binding a host", 0x00C03456, 0, kRead);
    if (!rig.result.kept()) {
        rig.result.put_first("a translated access with no bus function bound does not return 0 and call nothing\n");
    }
    return rig.outcome();
}

CheckResult null_fault_function(const MmuExports& mmu) {
    MmuRig rig(mmu, hostkit::BusBehaviour{0x12345600u, 0x77u});
    rig.set_dirbase(0x1000);
    rig.map(0x00C03000, 0x2C00, 0x40000017);
    rig.memory().write32(0x2C10, 0x40001011);  // 0x00c04000: present, no permission
    // A null fault function replaces one bound earlier.
    mmu.init(&hostkit::RecordingHost::bus, nullptr);
    struct Case {
        const char* what;
        uint32_t address, flags;
    };
    const Case cases[] = {
        {"directory miss", 0x00003000, kRead},        {"table miss", 0x00C05000, kRead},
        {"no read permission", 0x00C04000, kRead},    {"no write permission", 0x00C04000, kWrite},
        {"read of a mapped page", 0x00C03456, kRead},
    };
    std::string headline;
    for (const Case& c : cases) {
        hostkit::SparseMemory memory = rig.memory();
        Trace expected;
        const uint32_t want =
            model_access(rig.model, memory, rig.host.behaviour, c.address, 0, c.flags, expected, true, false);
        rig.host.trace.clear();
        const std::string what = std::string("with a null fault function, ") + c.what;
        note_case(what);
        const uint32_t got = mmu.access(c.address, 0, c.flags);
        rig.expect_value(what, got, want);
        expect_trace(rig, what, expected, rig.host.trace);
        if (headline.empty() && (got != want || !traces_match(expected, rig.host.trace))) {
            headline = what + " makes " + std::to_string(rig.host.trace.size()) + " host calls and returns " +
                       hex32(got) + "; pagewarden makes " + std::to_string(expected.size()) + " and returns " +
                       hex32(want) + "\n";
        }
    }
    rig.result.put_first(headline);
    return rig.outcome();
}

CheckResult callback_rebinding(const MmuExports& mmu) {
    // The host rebinds from inside its bus function, after bus call `at` of
    // a page's first read (walk 0-7, write-back 8-11, final 12), or from
    // its fault function: the access finishes on the old binding, the next
    // one goes wholly to the new.
    MmuRig rig(mmu);
    rig.set_dirbase(0x1000);
    Trace other;
    const OtherBinding::Scope bound_other(other);
    struct Case {
        std::string what;
        int at;  // bus call after which to rebind; -1: from the fault function
        bool to_nothing;
    };
    const Case cases[] = {
        {"rebinding in the first directory read", 0, false}, {"rebinding in a table read", 5, false},
        {"rebinding in the write-back", 8, false},           {"rebinding in the final access", 12, false},
        {"binding nothing in a directory read", 3, true},    {"binding nothing in the write-back", 10, true},
        {"rebinding from the fault function", -1, false},
    };
    for (const Case& c : cases) {
        const uint32_t va = c.at < 0 ? 0x01000000u : 0x00C03456u;  // a directory miss, or a page's first read
        rig.map(0x00C03000, 0x2C00, 0x40000007);
        int calls = 0;
        const auto rebind = [&] {
            mmu.init(c.to_nothing ? nullptr : &other_bus, c.to_nothing ? nullptr : &other_fault);
        };
        if (c.at < 0) {
            rig.host.on_fault = [&](uint32_t) { rebind(); };
        } else {
            rig.host.on_bus = [&] {
                if (calls++ == c.at) {
                    rebind();
                }
            };
        }
        other.clear();
        rig.expect(c.what + ": the access that rebinds", va, 0, kRead);
        rig.host.on_bus = nullptr;
        rig.host.on_fault = nullptr;
        if (!other.empty()) {
            rig.result.add_case(c.what, "the new binding was called during the access that made it",
                                hostkit::describe(other));
        }
        other.clear();
        rig.host.trace.clear();
        note_case(c.what + ": the next access");
        mmu.access(0x00C03456, 0, kRead);
        if (!rig.host.trace.empty()) {
            rig.result.add_case(c.what, "the old binding was still called by the next access",
                                hostkit::describe(rig.host.trace));
            rig.host.trace.clear();
        }
        if (!c.to_nothing) {
            Trace expected;  // the other host's memory is all zero: a directory miss
            contract::append_pagewarden_entry_reads(expected, 0x100C);
            expected.push_back(Event::fault(0x00C03456));
            expect_trace(rig, c.what + ": the next access, on the new binding", expected, other);
        } else if (!other.empty()) {
            rig.result.add_case(c.what, "the next access called the other host");
        }
        mmu.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    }
    if (!rig.result.kept()) {
        rig.result.put_first("rebinding from inside a callback does not take effect from the next access\n");
    }
    return rig.outcome();
}

CheckResult callback_dirbase(const MmuExports& mmu) {
    // The host moves dirbase from inside its bus function during the walk,
    // or from its fault function: the access keeps the directory entry it
    // began with, the next one walks from the new dirbase.
    MmuRig rig(mmu);
    struct Case {
        std::string what;
        int at;  // bus call after which to write lane 1; -1: from the fault function
    };
    const Case cases[] = {
        {"dirbase written after the first directory read", 0},
        {"dirbase written after the third directory read", 2},
        {"dirbase written during the table read", 7},
        {"dirbase written from the fault function", -1},
    };
    for (const Case& c : cases) {
        rig.memory() = hostkit::SparseMemory{};
        rig.set_dirbase(0x1000);
        rig.map(0x00C03000, 0x2C00, 0x40000007);
        rig.memory().write32(0x500C, 0x00003C01);  // the directory at 0x5000 maps the page elsewhere
        rig.memory().write32(0x3C0C, 0x60000017);
        const uint32_t va = c.at < 0 ? 0x01000000u : 0x00C03456u;
        int calls = 0;
        if (c.at < 0) {
            rig.host.on_fault = [&](uint32_t) { mmu.access(1, 0x50, ACC_CTRL); };
        } else {
            rig.host.on_bus = [&] {
                if (calls++ == c.at) {
                    mmu.access(1, 0x50, ACC_CTRL);
                }
            };
        }
        rig.expect(c.what + ": the access during which it moved", va, 0, kRead);
        rig.host.on_bus = nullptr;
        rig.host.on_fault = nullptr;
        rig.expect_value(c.what + ": dirbase afterwards", read_dirbase(mmu), 0x5000);
        rig.model.dirbase = 0x5000;
        rig.host.trace.clear();
        rig.expect(c.what + ": the next access", 0x00C03456, 0, kRead);
    }
    if (!rig.result.kept()) {
        rig.result.put_first("a dirbase write from inside a callback does not take effect from the next access\n");
    }
    return rig.outcome();
}

}  // namespace contract
