// The machine's run: z80ex's memory and port callbacks, the bus and fault
// functions the MMU calls, and the loop that steps the CPU an instruction
// at a time, undoing one for --precise and --demand.
#include "machine.h"

#include <z80ex/z80ex.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "hostkit/host_binding.h"
#include "machine_state.h"

namespace plughost_run {

const std::array<const char*, 18> kRegisterNames{"af", "bc", "de", "hl", "af'", "bc'", "de'", "hl'",  "ix",
                                                 "iy", "pc", "sp", "i",  "r",   "r7",  "im",  "iff1", "iff2"};

const char* access_name(Access access) {
    switch (access) {
        case Access::Fetch:
            return "fetch";
        case Access::Read:
            return "read";
        case Access::Write:
            return "write";
    }
    return "?";
}

const char* ending_name(Ending ending) {
    switch (ending) {
        case Ending::Halt:
            return "halt";
        case Ending::Exit:
            return "exit";
        case Ending::Fault:
            return "fault";
        case Ending::Limit:
            return "limit";
        case Ending::TimeLimit:
            return "time_limit";
    }
    return "?";
}

namespace {

Registers save_registers(Z80EX_CONTEXT* cpu) {
    Registers r;
    for (size_t i = 0; i < r.values.size(); ++i) {
        r.values[i] = z80ex_get_reg(cpu, static_cast<Z80_REG_T>(i));
    }
    // z80ex counts R on past 7 bits and answers the count; the CPU's R is
    // its low 7 bits (bit 7 is R7), which is all that setting it restores.
    r.values[regR] &= 0x7Fu;
    return r;
}

void restore_registers(Z80EX_CONTEXT* cpu, const Registers& r) {
    for (size_t i = 0; i < r.values.size(); ++i) {
        z80ex_set_reg(cpu, static_cast<Z80_REG_T>(i), r.values[i]);
    }
}

using Bound = hostkit::HostBinding<Machine>;

Z80EX_BYTE flat_read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user) {
    Machine& m = *static_cast<Machine*>(user);
    ++m.result.memory_accesses;
    m.result.touched = static_cast<uint16_t>(m.result.touched | (1u << (address >> 12)));
    return m.flat[address];
}

void flat_write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    Machine& m = *static_cast<Machine*>(user);
    ++m.result.memory_accesses;
    m.result.touched = static_cast<uint16_t>(m.result.touched | (1u << (address >> 12)));
    m.flat[address] = value;
}

Z80EX_BYTE paged_read(Z80EX_CONTEXT*, Z80EX_WORD address, int m1_state, void* user) {
    Machine& m = *static_cast<Machine*>(user);
    if (m.latched) {
        return 0;
    }
    ++m.result.memory_accesses;
    m.result.touched = static_cast<uint16_t>(m.result.touched | (1u << (address >> 12)));
    m.pending = m1_state ? Access::Fetch : Access::Read;
    const uint32_t flags = ACC_READ | kCpuAccess | (m1_state ? kOpcodeFetch : 0u);
    return static_cast<Z80EX_BYTE>(m.mmu->access(m.virtual_base | address, 0, flags));
}

void paged_write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    Machine& m = *static_cast<Machine*>(user);
    if (m.latched) {
        return;
    }
    ++m.result.memory_accesses;
    m.result.touched = static_cast<uint16_t>(m.result.touched | (1u << (address >> 12)));
    m.pending = Access::Write;
    const size_t journaled = m.journal_count;
    m.mmu->access(m.virtual_base | address, value, kCpuAccess);
    if (!m.latched && m.write_count < m.writes.size()) {
        // The bus journaled the byte it overwrote, if the MMU reached it.
        const uint8_t before = m.journal_count > journaled ? m.journal[journaled].before : value;
        m.writes[m.write_count++] = {address, value, before};
    }
}

// Kept out of line, so that the reads (all nine calls of a mapped read,
// eight of a write's) need no registers saved.
[[gnu::noinline]] uint32_t bus_write(uint32_t address, uint32_t data, uint32_t flags) {
    Machine& m = Bound::current();
    if ((flags & kCpuAccess) && m.journal_count < m.journal.size()) {
        m.journal[m.journal_count++] = {address, m.physical.read8(address)};
    }
    m.physical.write8(address, static_cast<uint8_t>(data));
    return 0;
}

// Started on a cache line: where the link happened to put it, 48 bytes
// into one, its read path spanned two and a run took some 3% longer
// (x86-64).
[[gnu::aligned(64)]] uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_READ) {
        // The one path without current()'s check, which adds some 6% to a
        // run's instructions here: the machine is bound from before the
        // MMU's init to the run's end, and a call outside that cannot be
        // answered either way.
        return Bound::current_or_null()->physical.read8(address);
    }
    return bus_write(address, data, flags);
}

// The same, recording the first calls for --trace; bound only then, so
// that the untraced bus does no more than a host's must.
uint32_t PAGEWARDEN_CALL traced_bus(uint32_t address, uint32_t data, uint32_t flags) {
    Machine& m = Bound::current();
    const uint32_t answer = bus(address, data, flags);
    ++m.result.calls;
    if (m.result.trace.size() < m.options.trace_limit) {
        m.result.trace.push_back(hostkit::Event::bus(address, data, flags));
        m.result.trace_results.push_back(answer);
    }
    return answer;
}

uint32_t PAGEWARDEN_CALL fault(uint32_t address) {
    Machine& m = Bound::current();
    ++m.result.calls;
    if (m.result.trace.size() < m.options.trace_limit) {
        m.result.trace.push_back(hostkit::Event::fault(address));
        m.result.trace_results.push_back(0);
    }
    if (!m.latched) {
        m.latched = true;
        m.fault_address = address;
        m.fault_access = m.pending;
    }
    return 0;
}

Z80EX_BYTE port_read(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }

void port_write(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
    Machine& m = *static_cast<Machine*>(user);
    if (m.latched) {
        return;
    }
    // z80ex gives the whole 16-bit port address; the machine decodes the
    // low byte, as OUT (n),A puts A on the top half.
    switch (port & 0xFF) {
        case 0x01:
            if (m.console_count < m.console.size()) {
                m.console[m.console_count++] = value;
            }
            break;
        case 0x02:
            m.exit_requested = true;
            m.result.exit_status = value;
            break;
        default:
            break;
    }
}

Z80EX_BYTE no_interrupt(Z80EX_CONTEXT*, void*) { return 0xFF; }

void undo_instruction(Machine& m, const Registers& saved) {
    for (size_t i = m.journal_count; i-- > 0;) {
        m.physical.write8(m.journal[i].physical, m.journal[i].before);
    }
    m.console_count = 0;
    m.exit_requested = false;
    restore_registers(m.context.cpu, saved);
}

// --demand: the fault is on a page waiting for its frame; map it.
bool map_on_demand(Machine& m) {
    if ((m.fault_address >> 16) != m.options.mbase) {
        return false;
    }
    const uint32_t page = (m.fault_address & 0xFFFFu) >> 12;
    if (!m.waiting[page]) {
        return false;
    }
    m.waiting[page] = false;
    m.physical.write32(m.entry_at(page), m.physical.read32(m.entry_at(page)) | PG_PRESENT);
    return true;
}

// The console bytes of an instruction that is done, to the digest and
// the observer.
void pass_console(Machine& m) {
    for (size_t i = 0; i < m.console_count; ++i) {
        m.result.output.add(m.console[i]);
        m.observer.console(m.console[i]);
    }
    m.console_count = 0;
}

void run(Machine& m, bool paged) {
    Z80EX_CONTEXT* cpu = m.context.cpu;
    const bool keep_registers = paged && (m.options.precise || m.options.demand);
    Registers saved;
    const auto start = std::chrono::steady_clock::now();
    // The clock is read once every kCheckEvery instructions, not each one.
    uint64_t until_check = RunObserver::kCheckEvery;
    for (;;) {
        if (m.result.instructions >= m.options.max_instructions) {
            m.result.ending = Ending::Limit;
            break;
        }
        if (--until_check == 0) {
            until_check = RunObserver::kCheckEvery;
            const auto now = std::chrono::steady_clock::now();
            if (m.options.deadline && now >= *m.options.deadline) {
                m.result.ending = Ending::TimeLimit;
                break;
            }
            m.observer.tick(m.result.instructions, now);
        }
        const auto pc = static_cast<uint16_t>(z80ex_get_reg(cpu, regPC));
        m.write_count = 0;
        m.journal_count = 0;
        if (keep_registers) {
            saved = save_registers(cpu);
        }
        // z80ex returns after each prefix; an instruction is done when the
        // last step was not one.
        int t_states = 0;
        do {
            t_states += z80ex_step(cpu);
        } while (z80ex_last_op_type(cpu) != 0);
        if (m.latched) {
            if (m.options.demand && map_on_demand(m)) {
                undo_instruction(m, saved);
                m.latched = false;
                ++m.result.demand_faults;
                continue;
            }
            m.result.fault = report_fault(m, pc);
            if (m.options.precise) {
                undo_instruction(m, saved);
                m.result.fault->undone = true;
            }
            pass_console(m);
            m.result.ending = Ending::Fault;
            break;
        }
        ++m.result.instructions;
        m.result.t_states += static_cast<uint64_t>(t_states);
        if (m.console_count > 0) {
            pass_console(m);
        }
        if (m.exit_requested) {
            m.result.ending = Ending::Exit;
            break;
        }
        if (z80ex_doing_halt(cpu)) {
            m.result.ending = Ending::Halt;
            m.result.exit_status = 0;
            break;
        }
    }
    m.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.result.registers = save_registers(cpu);
}

void create_cpu(Machine& m, z80ex_mread_cb read, z80ex_mwrite_cb write) {
    m.context.cpu = z80ex_create(read, &m, write, &m, port_read, &m, port_write, &m, no_interrupt, &m);
    if (m.context.cpu == nullptr) {
        throw std::runtime_error("z80ex could not create a CPU");
    }
}

}  // namespace

RunResult run_flat(const Program& program, const MachineOptions& options, RunObserver& observer) {
    Machine m(program, options, observer, options.seed);
    m.flat = program.memory;
    create_cpu(m, flat_read, flat_write);
    run(m, false);
    m.result.memory = std::move(m.flat);
    return std::move(m.result);
}

RunResult run_paged(const Program& program, const MachineOptions& options, const contract::MmuExports& mmu,
                    RunObserver& observer, const OutputDigest* earlier) {
    auto owned = std::make_unique<Machine>(program, options, observer, options.seed);
    Machine& m = *owned;
    m.result.output = OutputDigest(earlier);
    m.mmu = &mmu;
    m.virtual_base = uint32_t{options.mbase} << 16;
    build_layout(m);
    // Bound until the run ends, even by a throw (the observer's, for an
    // output that cannot be written): the bus is never left pointing at a
    // machine that is gone.
    const Bound::Scope bound(m);
    mmu.init(options.trace_limit > 0 ? &traced_bus : &bus, &fault);
    contract::write_dirbase(mmu, m.layout.dirbase);
    create_cpu(m, paged_read, paged_write);
    run(m, true);
    m.result.memory.resize(65536);
    for (uint32_t page = 0; page < kPages; ++page) {
        for (uint32_t i = 0; i < 4096; ++i) {
            m.result.memory[page * 4096 + i] = m.physical.read8(m.layout.frames[page] + i);
        }
        if (m.physical.read32(m.entry_at(page)) & PG_ACCESSED) {
            m.result.accessed = static_cast<uint16_t>(m.result.accessed | (1u << page));
        }
    }
    return std::move(m.result);
}

}  // namespace plughost_run
