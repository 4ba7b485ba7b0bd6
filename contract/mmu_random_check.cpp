// A long random run of the plug-in beside the model: a million calls that
// mix translated accesses, control-register reads and writes, changes to
// the tables and rebinding between two hosts, so that a fault that shows
// only after many calls, or only in some state the hand-made checks never
// reach, is seen.  Each call's result and calls must match the model's,
// the entries' byte reads in any order; the memories must match at the end.
#include <random>

#include "case_note.h"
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

Side* plugin_side = nullptr;

uint32_t side_bus(Side& side, int host, uint32_t address, uint32_t data, uint32_t flags) {
    side.trace[host].push_back(Event::bus(address, data, flags));
    if (flags & ACC_READ) {
        return kBehaviour[host].read_result(side.memory.read8(address));
    }
    side.memory.write8(address, static_cast<uint8_t>(data));
    return kBehaviour[host].write_result;
}

uint32_t PAGEWARDEN_CALL bus_0(uint32_t address, uint32_t data, uint32_t flags) {
    return side_bus(*plugin_side, 0, address, data, flags);
}
uint32_t PAGEWARDEN_CALL bus_1(uint32_t address, uint32_t data, uint32_t flags) {
    return side_bus(*plugin_side, 1, address, data, flags);
}
uint32_t PAGEWARDEN_CALL fault_0(uint32_t address) {
    plugin_side->trace[0].push_back(Event::fault(address));
    return 0xFFFFFFFF;
}
uint32_t PAGEWARDEN_CALL fault_1(uint32_t address) {
    plugin_side->trace[1].push_back(Event::fault(address));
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

}  // namespace

Outcome random_differential(const MmuExports& mmu) {
    MmuRig rig(mmu);  // for the report
    Side plugin;
    ModelSide model;
    plugin_side = &plugin;
    std::mt19937 engine(20261224);
    const auto random = [&] { return static_cast<uint32_t>(engine()); };
    const auto pick = [&](uint32_t n) { return random() % n; };

    const auto directory_entry = [&] {
        const uint32_t table = 0x00020000 + 0x400 * pick(64);
        return pick(8) == 0 ? table | (random() & 0x3FE) : table | 1 | (random() & 0x3FE);
    };
    // Mostly present and allowed, so that most accesses go all the way;
    // the accessed bit and the attribute bits at random.
    const auto table_entry = [&] {
        const uint32_t permissions = pick(4) == 0 ? random() & 7u : 7u;
        const uint32_t present = pick(8) == 0 ? 0u : 1u;
        return kFrames[pick(4)] | (random() & 0xFF8u) | (permissions & 6u) | present;
    };
    const auto poke = [&](uint32_t at, uint32_t value) {
        plugin.memory.write32(at, value);
        model.side.memory.write32(at, value);
    };
    // Every slot of both directories present or not, and a few tables.
    for (uint32_t d : kDirectories) {
        for (uint32_t slot = 0; slot < 1024; ++slot) {
            poke(d + 4 * slot, directory_entry());
        }
    }
    for (uint32_t i = 0; i < 64 * 256; ++i) {
        poke(0x00020000 + 4 * i, table_entry());
    }
    mmu.init(&bus_0, &fault_0);
    model.bound = 0;
    write_dirbase(mmu, kDirectories[0]);
    rig.model.dirbase = kDirectories[0];

    const uint32_t total = call_count();
    uint32_t moving = 0, target = 0;  // lanes still to write of a dirbase move, and its value
    for (uint32_t n = 0; n < total; ++n) {
        const uint32_t kind = moving ? 12 : pick(100);
        for (Side* s : {&plugin, &model.side}) {
            s->trace[0].clear();
            s->trace[1].clear();
        }
        std::string what;
        uint32_t address = 0, data = 0, flags = 0;
        if (kind < 3) {
            const int host = static_cast<int>(pick(2));
            mmu.init(host ? &bus_1 : &bus_0, host ? &fault_1 : &fault_0);
            model.bound = host;
            continue;
        }
        if (kind < 10) {
            // A directory or table entry changes.
            if (pick(2)) {
                poke(kDirectories[pick(2)] + 4 * pick(1024), directory_entry());
            } else {
                poke(0x00020000 + 4 * pick(64 * 256), table_entry());
            }
            continue;
        }
        if (kind < 14) {
            // The control register: dirbase moved to the other directory
            // lane by lane, with noise in the upper bits of address, data
            // and flags; or a read, or a lane out of range.
            if (!moving && pick(3) != 0) {
                moving = 4;
                target = kDirectories[pick(2)];
            }
            uint32_t lane = pick(4);
            bool read = true;
            if (moving) {
                lane = 4 - moving--;
                read = false;
            } else if (pick(2)) {
                lane = 4 + pick(252);
            }
            address = (random() & 0xFFFFFF00u) | lane;
            data = (random() & 0xFFFFFF00u) | ((target >> (8 * (lane % 4))) & 0xFF);
            flags = (random() & ~(ACC_READ | ACC_CTRL)) | ACC_CTRL | (read ? ACC_READ : 0u);
            what = "control-register access";
        } else {
            address = random();
            data = random();
            flags = random() & ~ACC_CTRL;
            what = "translated access";
        }
        note_case("call %u of %u of the random run, dirbase %x, bound to host %u",
                  {n + 1, total, rig.model.dirbase, static_cast<uint32_t>(model.bound)});
        const uint32_t want = rig.model.access(model, address, data, flags);
        const uint32_t got = mmu.access(address, data, flags);
        std::string problems;
        if (got != want) {
            problems += "  result " + hex32(got) + ", expected " + hex32(want) + "\n";
        }
        for (int host = 0; host < 2; ++host) {
            if (!traces_match(model.side.trace[host], plugin.trace[host])) {
                // The first differing call on the line under the heading,
                // which is the report's headline; the traces below it.
                problems += "  calls to host " + std::to_string(host) + ", " +
                            walk_difference(model.side.trace[host], plugin.trace[host]);
            }
        }
        if (!problems.empty()) {
            rig.failures += "call " + std::to_string(n + 1) + " of " + std::to_string(total) + ", a " + what +
                            " (address " + hex32(address) + ", data " + hex32(data) + ", flags " + hex32(flags) +
                            ", dirbase " + hex32(rig.model.dirbase) + "), bound to host " +
                            std::to_string(model.bound) + ":\n" + problems;
            Outcome outcome = rig.outcome();
            const int host = model.side.trace[model.bound].empty() ? 1 - model.bound : model.bound;
            outcome.expected = calls_of(in_plugin_read_order(model.side.trace[host], plugin.trace[host]));
            outcome.actual = calls_of(plugin.trace[host]);
            plugin_side = nullptr;
            return outcome;
        }
    }
    if (!(plugin.memory == model.side.memory)) {
        rig.failures += "after " + std::to_string(total) + " calls the memory differs from the model's\n";
    }
    if (const uint32_t d = read_dirbase(mmu); d != rig.model.dirbase) {
        rig.failures += "after " + std::to_string(total) + " calls dirbase is " + hex32(d) + ", expected " +
                        hex32(rig.model.dirbase) + "\n";
    }
    plugin_side = nullptr;
    return rig.outcome();
}

}  // namespace contract
