// The machine plughost-run runs a program on: a z80ex Z80 core acting as an
// eZ80 in Z80 mode, whose 16-bit addresses become the virtual addresses
// MBASE << 16 | address, every memory access routed through an MMU plug-in
// to a sparse 32-bit physical memory, or, flat, straight to 64 KiB.
//
// Ports: OUT (0x01) writes a character to the console, OUT (0x02) ends the
// run with that exit status; HALT ends it with status 0.  Other port writes
// are dropped and port reads answer 0xff.  Interrupts, ADL mode, the eZ80's
// own instructions and timing beyond z80ex's T-states are not modelled.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_text.h"
#include "contract/plugin_exports.h"
#include "hostkit/trace.h"

namespace plughost_run {

inline constexpr uint32_t kPages = 16;  // 4 KiB pages of the 64 KiB space

// A program as loaded: the 64 KiB image and which pages it fills.
struct Program {
    std::vector<uint8_t> memory = std::vector<uint8_t>(65536, 0);
    std::array<bool, kPages> filled{};
};

struct Registers {
    // af bc de hl af' bc' de' hl' ix iy pc sp i r r7 im iff1 iff2, in
    // z80ex's order.
    std::array<uint16_t, 18> values{};
    bool operator==(const Registers&) const = default;
};
// The registers' names, in the order above.
extern const std::array<const char*, 18> kRegisterNames;

enum class Access { Fetch, Read, Write };
const char* access_name(Access access);

struct InstructionWrite {
    uint16_t address = 0;
    uint8_t value = 0;   // what the instruction wrote
    uint8_t before = 0;  // what the byte held before
};

struct FaultReport {
    uint32_t address = 0;  // virtual, as the MMU reported it
    Access access = Access::Read;
    uint16_t instruction_address = 0;
    std::vector<uint8_t> bytes;  // the instruction's bytes that could be read
    std::string disassembly;
    std::string explanation;  // the walk's explanation of the fault
    // The faulting instruction's writes that reached memory before the
    // fault; with --precise they are undone.
    std::vector<InstructionWrite> writes;
    bool undone = false;
};

// How a run ended: HALT, OUT (0x02), a fault, --max-instructions,
// --max-seconds.  Only the first two are the program's own exit.
enum class Ending { Halt, Exit, Fault, Limit, TimeLimit };
const char* ending_name(Ending ending);
inline bool program_exited(Ending ending) { return ending == Ending::Halt || ending == Ending::Exit; }

struct RunResult {
    Ending ending = Ending::Halt;
    int exit_status = 0;  // meaningful when program_exited(ending)
    uint64_t instructions = 0;
    uint64_t t_states = 0;
    uint64_t memory_accesses = 0;  // the CPU's, not counting the MMU's own
    uint64_t demand_faults = 0;
    double seconds = 0;
    OutputDigest output;  // the console output's length and hash, for --compare
    Registers registers;
    std::vector<uint8_t> memory;  // the 64 KiB as the CPU sees it at the end
    uint16_t touched = 0;         // pages the CPU accessed, bit n for page n
    uint16_t accessed = 0;        // pages whose entry has the accessed bit (paged)
    std::optional<FaultReport> fault;
    std::vector<hostkit::Event> trace;  // the first bus and fault calls, at most MachineOptions::trace_limit
    std::vector<uint32_t> trace_results;
    uint64_t calls = 0;  // the bus and fault calls made, counted when tracing
};

// Told of a run as it goes: each byte the program writes to the console,
// once the instruction that wrote it is done (so that one --precise or
// --demand undoes is never told), and every kCheckEvery instructions the
// time, which is also when --max-seconds is checked.  Either may throw to
// end the run (an output that cannot be written).
class RunObserver {
public:
    static constexpr uint64_t kCheckEvery = 65536;
    virtual void console(uint8_t byte) = 0;
    virtual void tick(uint64_t instructions, std::chrono::steady_clock::time_point now) = 0;

protected:
    ~RunObserver() = default;
};

// What a run is given; the options' declarations in options.cpp hold
// their defaults and ranges.
struct MachineOptions {
    uint8_t mbase = 0;
    uint64_t seed = 0;
    bool precise = false;
    bool demand = false;
    std::array<bool, kPages> absent{};
    uint64_t max_instructions = 0;
    // --max-seconds: the run ends at this time (one for both runs of
    // --compare), when there is one.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    size_t trace_limit = 0;
};

// Where a paged run's tables and frames lie in physical memory.
struct Layout {
    uint32_t dirbase = 0;
    uint32_t table = 0;
    std::array<uint32_t, kPages> frames{};
};

// Runs the program with no MMU: the baseline.
RunResult run_flat(const Program& program, const MachineOptions& options, RunObserver& observer);

// Runs it through the MMU plug-in, on a layout made from options.seed; its
// output digest compares itself with earlier's as it goes, when given.
RunResult run_paged(const Program& program, const MachineOptions& options, const contract::MmuExports& mmu,
                    RunObserver& observer, const OutputDigest* earlier = nullptr);

}  // namespace plughost_run
