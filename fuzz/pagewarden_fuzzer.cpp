// Differential fuzzing of the pagewarden plug-in, loaded by file name as a
// host loads it.  Every input is a host (memory, two buses, two fault
// functions) and a sequence of steps; each access runs through the plug-in
// and through the contract model, each with its own copy of the host, and
// the calls they make must agree one by one, with their results, the memory
// they leave and dirbase.  The model is the contract checks' own, so the
// fuzzer and the checks hold the plug-in to one reading of the rules.
//
// This fuzzes this project's plug-in, so it holds it to this project's
// choices as well, as the checks' strict profile does: the entries' byte
// reads in the model's order, +2, +3, +1, +0, compared call by call;
// accesses with no bus or no fault function bound; rebinding and dirbase
// writes from inside a callback taking effect from the next access.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/checks.h"
#include "contract/mmu_model.h"
#include "fuzz_host.h"
#include "hostkit/hex_text.h"
#include "hostkit/host_binding.h"
#include "mmu_scenario.h"

namespace {

using fuzz::FuzzHost;
using fuzz::Slot;
using fuzz::Step;
using fuzz::StepKind;

contract::LoadedMmu loaded;
contract::MmuExports mmu;
// The host behind the plug-in for the current input.
using Live = hostkit::HostBinding<FuzzHost>;

uint32_t PAGEWARDEN_CALL bus_a(uint32_t address, uint32_t data, uint32_t flags) {
    return Live::current().bus(Slot::A, address, data, flags);
}
uint32_t PAGEWARDEN_CALL bus_b(uint32_t address, uint32_t data, uint32_t flags) {
    return Live::current().bus(Slot::B, address, data, flags);
}
uint32_t PAGEWARDEN_CALL fault_a(uint32_t address) { return Live::current().fault(Slot::A, address); }
uint32_t PAGEWARDEN_CALL fault_b(uint32_t address) { return Live::current().fault(Slot::B, address); }

busfn bus_for(Slot s) { return s == Slot::A ? bus_a : s == Slot::B ? bus_b : nullptr; }
faultfn fault_for(Slot s) { return s == Slot::A ? fault_a : s == Slot::B ? fault_b : nullptr; }

// The plug-in as the host's callbacks see it.
class PluginTarget : public fuzz::MmuTarget {
public:
    void bind(Slot bus, Slot fault) override { mmu.init(bus_for(bus), fault_for(fault)); }
    uint32_t control(uint32_t address, uint32_t data, uint32_t flags) override {
        return mmu.access(address, data, flags);
    }
};

// The model where the plug-in stands in the other host: bound to the
// host's functions by slot, and acted on from inside callbacks just as the
// plug-in is.  An access in progress keeps calling the functions bound when
// it began, and computes the directory entry's address from dirbase once,
// at its start.
class ModelTarget final : public fuzz::MmuTarget {
public:
    contract::MmuModel model;

    void bind(Slot bus, Slot fault) override {
        bus_ = bus;
        fault_ = fault;
    }
    uint32_t control(uint32_t address, uint32_t data, uint32_t flags) override {
        return model.control(address, data, flags);
    }
    uint32_t access(FuzzHost& host, uint32_t address, uint32_t data, uint32_t flags) {
        Bound bound(host, bus_, fault_);
        return model.access(bound, address, data, flags);
    }

private:
    // The slots bound when the access began, for the whole access.
    class Bound final : public contract::ModelHost {
    public:
        Bound(FuzzHost& host, Slot bus, Slot fault) : host_(host), bus_(bus), fault_(fault) {}
        bool bus_bound() const override { return bus_ != Slot::None; }
        bool fault_bound() const override { return fault_ != Slot::None; }
        uint32_t bus(uint32_t address, uint32_t data, uint32_t flags) override {
            return host_.bus(bus_, address, data, flags);
        }
        void fault(uint32_t address) override { host_.fault(fault_, address); }

    private:
        FuzzHost& host_;
        const Slot bus_, fault_;
    };

    Slot bus_ = Slot::None;
    Slot fault_ = Slot::None;
};

[[noreturn]] void finding(size_t step, const std::string& what) {
    std::fprintf(stderr, "\n== pagewarden differs at step %zu: %s\n", step, what.c_str());
    std::abort();
}

using hostkit::hex32;

// The value a set-up step stores: raw, or anchored on a page the walk uses.
uint32_t anchored(fuzz::Anchor anchor, uint32_t raw, uint32_t low_mask, uint32_t directory, uint32_t table,
                  uint32_t entry) {
    switch (anchor) {
        case fuzz::Anchor::Directory:
            return (directory & ~low_mask) | (raw & low_mask);
        case fuzz::Anchor::Table:
            return (table & ~low_mask) | (raw & low_mask);
        case fuzz::Anchor::Entry:
            return (entry & ~low_mask) | (raw & low_mask);
        case fuzz::Anchor::Raw:
        default:
            return raw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!contract::load_mmu(PAGEWARDEN_PATH, &loaded, &error)) {
        std::fprintf(stderr, "pagewarden fuzzer: %s\n", error.c_str());
        std::exit(2);  // without its plug-in there is nothing to fuzz
    }
    mmu = loaded.exports;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MmuScenario s = fuzz::MmuScenario::decode(data, size);

    PluginTarget plugin;
    ModelTarget model;
    FuzzHost real(s, plugin), expected(s, model);
    const Live::Scope bound(real);

    // Both start bound to the first bus and fault function, at the
    // scenario's dirbase.
    plugin.bind(Slot::A, Slot::A);
    model.bind(Slot::A, Slot::A);
    contract::write_dirbase(mmu, s.dirbase);
    model.model.dirbase = s.dirbase;

    uint32_t last_address = 0;
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step& st = s.steps[i];
        real.begin_step();
        expected.begin_step();
        switch (st.kind) {
            case StepKind::Poke:
                for (hostkit::SparseMemory* m : {&real.memory, &expected.memory}) {
                    m->write32(st.a, st.b);
                }
                break;
            case StepKind::SetDirEntry:
            case StepKind::SetTableEntry: {
                const uint32_t dirbase = model.model.dirbase;
                const uint32_t directory_entry_at = contract::directory_entry_address(dirbase, st.a);
                const uint32_t directory_entry = expected.memory.read32(directory_entry_at);
                const uint32_t table = directory_entry & PAGEWARDEN_TABLE_MASK;
                const uint32_t table_entry_at =
                    contract::table_entry_address(contract::table_address(directory_entry), st.a);
                const bool directory = st.kind == StepKind::SetDirEntry;
                const uint32_t at = directory ? directory_entry_at : table_entry_at;
                const uint32_t value = anchored(st.anchor, st.b, directory ? 0x3FFu : 0xFFFu, dirbase, table, at);
                for (hostkit::SparseMemory* m : {&real.memory, &expected.memory}) {
                    m->write32(at, value);
                }
                break;
            }
            case StepKind::Bind:
                plugin.bind(fuzz::slot_from(st.a), fuzz::slot_from(st.a / 3));
                model.bind(fuzz::slot_from(st.a), fuzz::slot_from(st.a / 3));
                break;
            case StepKind::Arm:
                real.arm(st.action);
                expected.arm(st.action);
                break;
            case StepKind::Control: {
                const uint32_t flags = st.c | ACC_CTRL;
                const uint32_t want = model.access(expected, st.a, st.b, flags);
                const uint32_t got = mmu.access(st.a, st.b, flags);
                if (got != want || !real.calls.empty()) {
                    finding(i, "control access " + hex32(st.a) + " data " + hex32(st.b) + " flags " + hex32(flags) +
                                   ": result " + hex32(got) + ", expected " + hex32(want) + "\ncalls:\n" +
                                   fuzz::describe(real.calls));
                }
                break;
            }
            case StepKind::Access:
            case StepKind::Again: {
                const uint32_t address = st.kind == StepKind::Again ? (last_address & ~0xFFFu) | (st.a & 0xFFFu) : st.a;
                last_address = address;
                const uint32_t flags = st.c & ~ACC_CTRL;
                const uint32_t want = model.access(expected, address, st.b, flags);
                const uint32_t got = mmu.access(address, st.b, flags);
                if (got != want || real.calls != expected.calls) {
                    finding(i, "access " + hex32(address) + " data " + hex32(st.b) + " flags " + hex32(flags) +
                                   ": result " + hex32(got) + ", expected " + hex32(want) + "\nplug-in called:\n" +
                                   fuzz::describe(real.calls) + "model called:\n" + fuzz::describe(expected.calls));
                }
                real.end_access();
                expected.end_access();
                break;
            }
        }
        if (st.kind != StepKind::Access && st.kind != StepKind::Again && !real.calls.empty()) {
            finding(i, "the plug-in called the host outside a translated access:\n" + fuzz::describe(real.calls));
        }
    }

    // Memory is not compared at the end: each host's memory follows from
    // the calls it was given, and those were compared one by one.
    if (const uint32_t d = contract::read_dirbase(mmu); d != model.model.dirbase) {
        finding(s.steps.size(), "dirbase " + hex32(d) + ", expected " + hex32(model.model.dirbase));
    }
    return 0;
}
