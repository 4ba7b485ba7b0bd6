// A run's machine as its parts share it: the run loop and the bus
// (machine.cpp), the paged layout (machine_layout.cpp) and the fault
// report (fault_report.cpp).  Inside plughost-run only; machine.h is what
// the rest of the program sees.
#pragma once

#include <z80ex/z80ex.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <ez80-plugins/pagewarden.h>
#include "contract/mmu_model.h"
#include "contract/plugin_exports.h"
#include "machine.h"
#include "physical_memory.h"

namespace plughost_run {

// The host marks its own accesses in the flags bits that the MMU passes
// through (2-31), so that its bus tells them from the MMU's page-table
// reads (flags 1) and accessed-bit write-backs (flags 0).  No page of the
// layout sets PG_ATTREN, which would replace them.
inline constexpr uint32_t kCpuAccess = 1u << 2;
inline constexpr uint32_t kOpcodeFetch = 1u << 3;

struct CpuContext {
    Z80EX_CONTEXT* cpu = nullptr;
    CpuContext() = default;
    CpuContext(const CpuContext&) = delete;
    CpuContext& operator=(const CpuContext&) = delete;
    ~CpuContext() {
        if (cpu != nullptr) {
            z80ex_destroy(cpu);
        }
    }
};

// The machine's state during a run.  z80ex's callbacks carry a pointer to
// it; the MMU's bus and fault functions carry none and find the paged
// run's machine through hostkit::HostBinding<Machine>.
struct Machine {
    Machine(const Program& p, const MachineOptions& o, RunObserver& watching, uint64_t seed)
        : program(p), options(o), observer(watching), physical(seed) {}

    const Program& program;
    const MachineOptions& options;
    RunObserver& observer;
    RunResult result;
    CpuContext context;
    bool exit_requested = false;

    // Flat: the 64 KiB itself.
    std::vector<uint8_t> flat;

    // Paged.
    const contract::MmuExports* mmu = nullptr;
    PhysicalMemory physical;
    Layout layout;
    uint32_t virtual_base = 0;
    std::array<bool, kPages> waiting{};  // --demand: mapped on the first fault

    // The instruction under way: a fault latches here and every later
    // access of the instruction is ignored, since z80ex goes on with the 0
    // the MMU returned; its writes, with what they overwrote, so that
    // --precise and --demand can undo them.
    Access pending = Access::Read;
    bool latched = false;
    uint32_t fault_address = 0;
    Access fault_access = Access::Read;
    std::array<InstructionWrite, 8> writes{};
    size_t write_count = 0;
    struct Overwritten {
        uint32_t physical;
        uint8_t before;
    };
    std::array<Overwritten, 8> journal{};
    size_t journal_count = 0;
    // The instruction's console bytes, passed on once it is done: an OUT
    // is one byte, and an instruction makes one at most.
    std::array<uint8_t, 4> console{};
    size_t console_count = 0;

    uint32_t entry_at(uint32_t page) const {
        return contract::table_entry_address(layout.table, (uint32_t{options.mbase} << 16) | (page << 12));
    }
    bool present(uint32_t page) const { return (physical.read32(entry_at(page)) & PG_PRESENT) != 0; }
};

// The paged run's tables and frames, from options.seed, written into the
// machine's physical memory with the program's pages (machine_layout.cpp).
void build_layout(Machine& m);

// The fault the machine latched, as the report tells it, with pc the
// faulting instruction's address (fault_report.cpp).
FaultReport report_fault(const Machine& m, uint16_t pc);

}  // namespace plughost_run
