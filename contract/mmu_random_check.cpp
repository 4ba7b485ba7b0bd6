// A long random run of the plug-in beside the model: a million calls that
// mix translated accesses, control-register reads and writes, changes to
// the tables and rebinding between two hosts, so that a fault that shows
// only after many calls, or only in some state the hand-made checks never
// reach, is seen.  Each call's result and calls must match the model's,
// the entries' byte reads in any order; the memories must match at the end.
#include <optional>
#include <random>
#include <string>

#include "case_note.h"
#include "hostkit/host_binding.h"
#include "mmu_check_parts.h"
#include "mmu_rig.h"
#include "under_valgrind.h"

namespace contract {

namespace {

using hostkit::Event;
using hostkit::Trace;

// A million calls natively.  Under a sanitizer or Valgrind every call
// costs tens of times as much; the run is shortened there so that those
// phases of the suite stay affordable.
uint32_t call_count() {
#if defined(EZ80_SANITIZE)
    return 100000;
#else
    if (under_valgrind()) {
        return 20000;
    }
    return 1000000;
#endif
}

// One side of the run: a memory, and the calls made to each of two hosts
// (their bus functions answer with different noise).
struct Side {
    hostkit::SparseMemory memory;
    Trace trace[2];
};

constexpr hostkit::BusBehaviour kBehaviour[2] = {{0xA5A5A500u, 0x5A5A5A5Au}, {0x3C3C3C00u, 0xC3C3C3C3u}};

// The plug-in's side, bound for the run: the callbacks below record on it.
using SideBinding = hostkit::HostBinding<Side>;

uint32_t side_bus(Side& side, int host, uint32_t address, uint32_t data, uint32_t flags) {
    side.trace[host].push_back(Event::bus(address, data, flags));
    if (flags & ACC_READ) {
        return kBehaviour[host].read_result(side.memory.read8(address));
    }
    side.memory.write8(address, static_cast<uint8_t>(data));
    return kBehaviour[host].write_result;
}

uint32_t PAGEWARDEN_CALL bus_0(uint32_t address, uint32_t data, uint32_t flags) {
    return side_bus(SideBinding::current(), 0, address, data, flags);
}
uint32_t PAGEWARDEN_CALL bus_1(uint32_t address, uint32_t data, uint32_t flags) {
    return side_bus(SideBinding::current(), 1, address, data, flags);
}
uint32_t PAGEWARDEN_CALL fault_0(uint32_t address) {
    SideBinding::current().trace[0].push_back(Event::fault(address));
    return 0xFFFFFFFF;
}
uint32_t PAGEWARDEN_CALL fault_1(uint32_t address) {
    SideBinding::current().trace[1].push_back(Event::fault(address));
    return 0x12345678;
}

class ModelSide final : public ModelHost {
public:
    Side side;
    int bound = 0;

    bool bus_bound() const override { return true; }
    bool fault_bound() const override { return true; }
    uint32_t bus(uint32_t address, uint32_t data, uint32_t flags) override {
        return side_bus(side, bound, address, data, flags);
    }
    void fault(uint32_t address) override { side.trace[bound].push_back(Event::fault(address)); }
};

// Page-table pieces: two directories (one unaligned), tables in a 64 KiB
// window at 1 KiB steps, frames in a few pages, one of them at the top of
// memory.
constexpr uint32_t kDirectories[] = {0x00010000, 0x00013001};
constexpr uint32_t kFrames[] = {0x40000000, 0x40001000, 0x00020000, 0xFFFFF000};

// The run's state: the plug-in's side and the model's, and the one stream
// of random numbers every choice is drawn from, in a fixed order, so that a
// failing call is the same call on every run.
class RandomRun {
public:
    explicit RandomRun(const MmuExports& mmu) : mmu_(mmu), rig_(mmu), bound_(plugin_) {}
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;

    // Every slot of both directories present or not, and a few tables;
    // the plug-in bound to host 0 with the first directory.
    void set_up() {
        for (uint32_t d : kDirectories) {
            for (uint32_t slot = 0; slot < 1024; ++slot) {
                poke(d + 4 * slot, directory_entry());
            }
        }
        for (uint32_t i = 0; i < 64 * 256; ++i) {
            poke(0x00020000 + 4 * i, table_entry());
        }
        mmu_.init(&bus_0, &fault_0);
        model_.bound = 0;
        write_dirbase(mmu_, kDirectories[0]);
        rig_.model.dirbase = kDirectories[0];
    }

    // The total calls, each against the model; the outcome of the first
    // that differs, else of the memories and dirbase at the end.
    CheckResult run(uint32_t total) {
        for (uint32_t n = 0; n < total; ++n) {
            const std::optional<Access> access = next_call();
            if (access && !same_call(*access, n, total)) {
                return difference();
            }
        }
        if (!(plugin_.memory == model_.side.memory)) {
            rig_.result.add_note("after " + std::to_string(total) + " calls the memory differs from the model's\n");
        }
        if (const uint32_t d = read_dirbase(mmu_); d != rig_.model.dirbase) {
            rig_.result.add_note("after " + std::to_string(total) + " calls dirbase is " + hex32(d) + ", expected " +
                                 hex32(rig_.model.dirbase) + "\n");
        }
        return rig_.outcome();
    }

private:
    struct Access {
        uint32_t address = 0, data = 0, flags = 0;
        const char* what = "";
    };

    uint32_t random() { return static_cast<uint32_t>(engine_()); }
    uint32_t pick(uint32_t n) { return random() % n; }

    uint32_t directory_entry() {
        const uint32_t table = 0x00020000 + 0x400 * pick(64);
        return pick(8) == 0 ? table | (random() & 0x3FE) : table | 1 | (random() & 0x3FE);
    }
    // Mostly present and allowed, so that most accesses go all the way;
    // the accessed bit and the attribute bits at random.
    uint32_t table_entry() {
        const uint32_t permissions = pick(4) == 0 ? random() & 7u : 7u;
        const uint32_t present = pick(8) == 0 ? 0u : 1u;
        return kFrames[pick(4)] | (random() & 0xFF8u) | (permissions & 6u) | present;
    }
    void poke(uint32_t at, uint32_t value) {
        plugin_.memory.write32(at, value);
        model_.side.memory.write32(at, value);
    }

    // The next step of the run: a rebinding or a change to the tables,
    // made here, or an access for both sides to make.
    std::optional<Access> next_call() {
        const uint32_t kind = moving_ ? 12 : pick(100);
        for (Side* s : {&plugin_, &model_.side}) {
            s->trace[0].clear();
            s->trace[1].clear();
        }
        if (kind < 3) {
            const int host = static_cast<int>(pick(2));
            mmu_.init(host ? &bus_1 : &bus_0, host ? &fault_1 : &fault_0);
            model_.bound = host;
            return std::nullopt;
        }
        if (kind < 10) {
            // A directory or table entry changes.
            if (pick(2)) {
                poke(kDirectories[pick(2)] + 4 * pick(1024), directory_entry());
            } else {
                poke(0x00020000 + 4 * pick(64 * 256), table_entry());
            }
            return std::nullopt;
        }
        if (kind < 14) {
            return control_access();
        }
        Access a;
        a.address = random();
        a.data = random();
        a.flags = random() & ~ACC_CTRL;
        a.what = "translated access";
        return a;
    }

    // The control register: dirbase moved to the other directory lane by
    // lane, with noise in the upper bits of address, data and flags; or a
    // read, or a lane out of range.
    Access control_access() {
        if (!moving_ && pick(3) != 0) {
            moving_ = 4;
            target_ = kDirectories[pick(2)];
        }
        uint32_t lane = pick(4);
        bool read = true;
        if (moving_) {
            lane = 4 - moving_--;
            read = false;
        } else if (pick(2)) {
            lane = 4 + pick(252);
        }
        Access a;
        a.address = (random() & 0xFFFFFF00u) | lane;
        a.data = (random() & 0xFFFFFF00u) | ((target_ >> (8 * (lane % 4))) & 0xFF);
        a.flags = (random() & ~(ACC_READ | ACC_CTRL)) | ACC_CTRL | (read ? ACC_READ : 0u);
        a.what = "control-register access";
        return a;
    }

    // Makes the access on both sides; false, with the failure noted, when
    // the result or the calls differ.
    bool same_call(const Access& a, uint32_t n, uint32_t total) {
        note_case("call %u of %u of the random run, dirbase %x, bound to host %u",
                  {n + 1, total, rig_.model.dirbase, static_cast<uint32_t>(model_.bound)});
        const uint32_t want = rig_.model.access(model_, a.address, a.data, a.flags);
        const uint32_t got = mmu_.access(a.address, a.data, a.flags);
        std::string problems;
        if (got != want) {
            problems += "  result " + hex32(got) + ", expected " + hex32(want) + "\n";
        }
        for (int host = 0; host < 2; ++host) {
            if (!traces_match(model_.side.trace[host], plugin_.trace[host])) {
                // The first differing call on the line under the heading,
                // which is the report's headline; the traces below it.
                problems += "  calls to host " + std::to_string(host) + ", " +
                            walk_difference(model_.side.trace[host], plugin_.trace[host]);
            }
        }
        if (problems.empty()) {
            return true;
        }
        rig_.result.add_case("call " + std::to_string(n + 1) + " of " + std::to_string(total) + ", a " + a.what +
                                 " (address " + hex32(a.address) + ", data " + hex32(a.data) + ", flags " +
                                 hex32(a.flags) + ", dirbase " + hex32(rig_.model.dirbase) + "), bound to host " +
                                 std::to_string(model_.bound),
                             {}, problems);
        return false;
    }

    // The outcome of a differing call, with the calls of the host that
    // saw any.
    CheckResult difference() {
        CheckResult outcome = rig_.outcome();
        const int host = model_.side.trace[model_.bound].empty() ? 1 - model_.bound : model_.bound;
        outcome.expected = calls_of(in_plugin_read_order(model_.side.trace[host], plugin_.trace[host]));
        outcome.actual = calls_of(plugin_.trace[host]);
        if (!outcome.findings.empty() && outcome.findings.back().kind == CheckResult::Finding::Kind::Case) {
            outcome.findings.back().differing.expected = outcome.expected;
            outcome.findings.back().differing.actual = outcome.actual;
        }
        return outcome;
    }

    const MmuExports& mmu_;
    MmuRig rig_;  // for the report
    Side plugin_;
    SideBinding::Scope bound_;  // plugin_, for the run's life
    ModelSide model_;
    std::mt19937 engine_{20261224};
    uint32_t moving_ = 0;  // lanes still to write of a dirbase move
    uint32_t target_ = 0;  // and its value
};

}  // namespace

CheckResult random_differential(const MmuExports& mmu) {
    RandomRun run(mmu);
    run.set_up();
    return run.run(call_count());
}

}  // namespace contract
