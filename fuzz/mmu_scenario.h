// What one pagewarden fuzz input means: a host (memory fill, dirbase, how
// each of its two buses answers) and a sequence of steps — memory set-up,
// translated and control-register accesses, rebinding, and actions the host
// takes from inside its own callbacks during the next access.
//
// The byte layout is decoded here and encoded by the seed maker, so the two
// cannot drift apart.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_stream.h"

namespace fuzz {

// Which of the host's functions is bound: its first or second bus/fault
// function, or none (a null pointer).
enum class Slot : uint8_t { A = 0, B = 1, None = 2 };

inline Slot slot_from(uint32_t v) { return static_cast<Slot>(v % 3); }

// How a bus function answers.
enum class BusMode : uint8_t {
    Plain,     // a read gives the byte with `noise` in bits 8-31; a write stores the byte, returns write_result
    Floating,  // nothing attached: every read is 0xffffffff, writes are dropped and return write_result
    Garbage,   // like Plain, but bits 8-31 of every result change from call to call
};
inline constexpr uint32_t kBusModes = 3;

struct BusSetup {
    BusMode mode = BusMode::Plain;
    uint32_t noise = 0;
    uint32_t write_result = 0;
};

// Where a table value set up by a step points: its raw bits, or the given
// low 12 bits on top of a page the walk itself uses, so tables that point
// into themselves and into the directory come up often.
enum class Anchor : uint8_t { Raw, Directory, Table, Entry };
inline constexpr uint32_t kAnchors = 4;

// What the host does from inside one of its callbacks.
enum class ActionKind : uint8_t {
    Rebind,      // eZ80cpummuki_init with slots (arg & 0xff) % 3 for the bus, (arg >> 8) % 3 for the fault
    SetLane,     // a control-register write: lane arg1, data arg2
    PokeMemory,  // the host changes a byte of its memory: address arg1, byte arg2
};
inline constexpr uint32_t kActionKinds = 3;

struct Action {
    uint8_t at_call = 0;  // index of the host call (bus or fault) of the next access it follows
    ActionKind kind = ActionKind::Rebind;
    uint32_t arg1 = 0, arg2 = 0;
};

enum class StepKind : uint8_t {
    Poke,           // write32(a, b) into memory
    SetDirEntry,    // the directory entry for virtual address a := value(anchor, b)
    SetTableEntry,  // the table entry for virtual address a (through its directory entry) := value(anchor, b)
    Access,         // translated access (a, data b, flags c without ACC_CTRL)
    Control,        // control-register access (a, data b, flags c with ACC_CTRL)
    Bind,           // eZ80cpummuki_init(bus slot a % 3, fault slot (a / 3) % 3)
    Arm,            // schedule an action for the next translated access
    Again,          // translated access in the page of the last access: offset a & 0xfff, data b, flags c
};
inline constexpr uint32_t kStepKinds = 8;

struct Step {
    StepKind kind = StepKind::Access;
    Anchor anchor = Anchor::Raw;
    uint32_t a = 0, b = 0, c = 0;
    Action action;
};

struct MmuScenario {
    uint8_t fill = 0;
    uint32_t dirbase = 0;
    BusSetup bus[2];
    uint32_t fault_result = 0;
    std::vector<Step> steps;

    static constexpr size_t kMaxSteps = 64;

    static MmuScenario decode(const uint8_t* data, size_t size) {
        ByteReader in(data, size);
        MmuScenario s;
        s.fill = in.u8();
        s.dirbase = in.u32();
        for (BusSetup& b : s.bus) {
            b.mode = static_cast<BusMode>(in.u8() % kBusModes);
            b.noise = in.u32();
            b.write_result = in.u32();
        }
        s.fault_result = in.u32();
        while (!in.empty() && s.steps.size() < kMaxSteps) {
            Step st;
            st.kind = static_cast<StepKind>(in.u8() % kStepKinds);
            switch (st.kind) {
                case StepKind::SetDirEntry:
                case StepKind::SetTableEntry:
                    st.anchor = static_cast<Anchor>(in.u8() % kAnchors);
                    [[fallthrough]];
                case StepKind::Poke:
                    st.a = in.u32();
                    st.b = in.u32();
                    break;
                case StepKind::Access:
                case StepKind::Control:
                    st.a = in.u32();
                    st.b = in.u32();
                    st.c = in.u32();
                    break;
                case StepKind::Again:
                    st.a = in.u16();
                    st.b = in.u32();
                    st.c = in.u32();
                    break;
                case StepKind::Bind:
                    st.a = in.u8();
                    break;
                case StepKind::Arm:
                    st.action.at_call = in.u8();
                    st.action.kind = static_cast<ActionKind>(in.u8() % kActionKinds);
                    st.action.arg1 = in.u32();
                    st.action.arg2 = in.u32();
                    break;
            }
            s.steps.push_back(st);
        }
        return s;
    }

    std::vector<uint8_t> encode() const {
        ByteWriter out;
        out.u8(fill);
        out.u32(dirbase);
        for (const BusSetup& b : bus) {
            out.u8(static_cast<uint8_t>(b.mode));
            out.u32(b.noise);
            out.u32(b.write_result);
        }
        out.u32(fault_result);
        for (const Step& st : steps) {
            out.u8(static_cast<uint8_t>(st.kind));
            switch (st.kind) {
                case StepKind::SetDirEntry:
                case StepKind::SetTableEntry:
                    out.u8(static_cast<uint8_t>(st.anchor));
                    [[fallthrough]];
                case StepKind::Poke:
                    out.u32(st.a);
                    out.u32(st.b);
                    break;
                case StepKind::Access:
                case StepKind::Control:
                    out.u32(st.a);
                    out.u32(st.b);
                    out.u32(st.c);
                    break;
                case StepKind::Again:
                    out.u16(st.a);
                    out.u32(st.b);
                    out.u32(st.c);
                    break;
                case StepKind::Bind:
                    out.u8(st.a);
                    break;
                case StepKind::Arm:
                    out.u8(st.action.at_call);
                    out.u8(static_cast<uint8_t>(st.action.kind));
                    out.u32(st.action.arg1);
                    out.u32(st.action.arg2);
                    break;
            }
        }
        return out.bytes;
    }
};

}  // namespace fuzz
