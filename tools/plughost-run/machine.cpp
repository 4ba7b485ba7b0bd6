#include "machine.h"

#include <z80ex/z80ex.h>
#include <z80ex/z80ex_dasm.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <ez80-plugins/pagewarden.h>
#include "contract/mmu_model.h"
#include "hostkit/hex_text.h"
#include "tools/common/memory_image/walk_explanation.h"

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

// The host marks its own accesses in the flags bits that the MMU passes
// through (2-31), so that its bus tells them from the MMU's page-table
// reads (flags 1) and accessed-bit write-backs (flags 0).  No page of the
// layout sets PG_ATTREN, which would replace them.
constexpr uint32_t kCpuAccess = 1u << 2;
constexpr uint32_t kOpcodeFetch = 1u << 3;

// splitmix64: a small generator whose sequence is the same everywhere, so
// a seed names one layout on every machine.
struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// 32-bit physical memory, sparse: 4 KiB frames made on first write, found
// by frame number in one table; every byte never written reads as junk
// that depends on its address, so an MMU that reads the wrong place reads
// nonsense rather than a helpful zero.  The bus is called nine times for
// each CPU access (thirteen on a page's first), so the look-up is two loads
// and no search.  The
// table's pages are zero from the system until a frame is made.
class PhysicalMemory {
public:
    explicit PhysicalMemory(uint64_t seed)
        : salt_(static_cast<uint32_t>(seed * 0x2545F4914F6CDD1Du >> 32)),
          frames_(static_cast<Frame**>(std::calloc(kFrames, sizeof(Frame*)))) {
        if (frames_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;
    ~PhysicalMemory() {
        for (Frame* frame : made_) {
            delete frame;
        }
        std::free(frames_);
    }

    uint8_t read8(uint32_t address) const {
        const Frame* frame = frames_[address >> 12];
        return frame != nullptr ? (*frame)[address & 4095] : junk(address);
    }
    void write8(uint32_t address, uint8_t value) {
        Frame* frame = frames_[address >> 12];
        if (frame == nullptr) {
            frame = make(address);
        }
        (*frame)[address & 4095] = value;
    }
    uint32_t read32(uint32_t address) const {
        uint32_t value = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            value |= uint32_t{read8(address + k)} << (8 * k);
        }
        return value;
    }
    void write32(uint32_t address, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k) {
            write8(address + k, static_cast<uint8_t>(value >> (8 * k)));
        }
    }
    uint8_t junk(uint32_t address) const {
        uint32_t x = address ^ salt_;
        x = (x ^ (x >> 16)) * 0x7FEB352Du;
        x = (x ^ (x >> 15)) * 0x846CA68Bu;
        return static_cast<uint8_t>(x ^ (x >> 16));
    }

private:
    using Frame = std::array<uint8_t, 4096>;
    static constexpr size_t kFrames = size_t{1} << 20;
    Frame* make(uint32_t address) {
        auto* frame = new Frame;
        made_.push_back(frame);
        const uint32_t base = address & ~4095u;
        for (uint32_t i = 0; i < 4096; ++i) {
            (*frame)[i] = junk(base + i);
        }
        frames_[address >> 12] = frame;
        return frame;
    }

    uint32_t salt_;
    Frame** frames_;
    std::vector<Frame*> made_;
};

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

// The machine's state during a run.  z80ex's callbacks carry a pointer to
// it; the MMU's bus and fault functions carry none, so the paged run's
// machine is also the one active machine below.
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

Machine* active = nullptr;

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
    Machine& m = *active;
    if ((flags & kCpuAccess) && m.journal_count < m.journal.size()) {
        m.journal[m.journal_count++] = {address, m.physical.read8(address)};
    }
    m.physical.write8(address, static_cast<uint8_t>(data));
    return 0;
}

uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_READ) {
        return active->physical.read8(address);
    }
    return bus_write(address, data, flags);
}

// The same, recording the first calls for --trace; bound only then, so
// that the untraced bus does no more than a host's must.
uint32_t PAGEWARDEN_CALL traced_bus(uint32_t address, uint32_t data, uint32_t flags) {
    Machine& m = *active;
    const uint32_t answer = bus(address, data, flags);
    ++m.result.calls;
    if (m.result.trace.size() < m.options.trace_limit) {
        m.result.trace.push_back(hostkit::Event::bus(address, data, flags));
        m.result.trace_results.push_back(answer);
    }
    return answer;
}

uint32_t PAGEWARDEN_CALL fault(uint32_t address) {
    Machine& m = *active;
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

// Frame numbers in three bands, so that frames lie below 2^24, between
// 2^24 and 2^31, and above 2^31: an MMU that drops an entry's top byte or
// its top bit reads the wrong frame.  No two frames chosen are neighbours.
class FramePicker {
public:
    explicit FramePicker(Rng& rng) : rng_(rng) {}
    // count adjacent frames, the first in band; returns its address.
    uint32_t pick(uint32_t band, uint32_t count) {
        static constexpr std::array<std::pair<uint32_t, uint32_t>, 3> kBands{
            {{0x00100u, 0x01000u}, {0x01000u, 0x80000u}, {0x80000u, 0xFFFF0u}}};
        const auto [low, high] = kBands[band % 3];
        for (;;) {
            const uint32_t first = low + rng_.below(high - low);
            bool clear = true;
            for (const auto& [taken, n] : taken_) {
                // Keep one free frame between any two groups.
                if (first <= taken + n && taken <= first + count) {
                    clear = false;
                    break;
                }
            }
            if (clear) {
                taken_.emplace_back(first, count);
                return first * 4096u;
            }
        }
    }

private:
    Rng& rng_;
    std::vector<std::pair<uint32_t, uint32_t>> taken_;
};

void build_layout(Machine& m) {
    Rng rng{m.options.seed};
    FramePicker frames(rng);
    const uint32_t mbase = m.options.mbase;
    // The directory at an address that is not a multiple of 4, so an MMU
    // that aligns dirbase reads the wrong entry; it spans two frames.
    m.layout.dirbase = frames.pick(rng.below(3), 2) + 4 * rng.below(256) + 1 + rng.below(3);
    // The table at a multiple of 1 KiB that is not one of 4 KiB, so an MMU
    // that clears twelve bits of the directory entry reads the wrong table.
    m.layout.table = frames.pick(rng.below(3), 2) + 0x400u * (1 + rng.below(3));
    // Every program uses page 0 (its start) and most the top page (the
    // stack): those two lie above 2^31 and above 2^24, the rest in turn.
    const uint32_t shift = rng.below(3);
    for (uint32_t page = 0; page < kPages; ++page) {
        const uint32_t band = page == 0 ? 2 : page == kPages - 1 ? 1 : page + shift;
        m.layout.frames[page] = frames.pick(band, 1);
    }
    // Every byte of the tables' frames is junk first: the entries that no
    // access should use are whatever junk they hold.
    for (uint32_t k = 0; k < 8192; k += 4096) {
        m.physical.write8(m.layout.dirbase + k, m.physical.junk(m.layout.dirbase + k));
        m.physical.write8(m.layout.table + k, m.physical.junk(m.layout.table + k));
    }
    // The directory entry's ignored bits 1-9 hold junk.
    const uint32_t directory_entry = m.layout.table | PG_PRESENT | (rng.below(0x400) & 0x3FEu);
    m.physical.write32(contract::directory_entry_address(m.layout.dirbase, uint32_t{mbase} << 16), directory_entry);
    for (uint32_t page = 0; page < kPages; ++page) {
        const uint32_t frame = m.layout.frames[page];
        for (uint32_t i = 0; i < 4096; ++i) {
            m.physical.write8(frame + i, m.program.memory[page * 4096 + i]);
        }
        m.waiting[page] = m.options.demand && !m.program.filled[page] && !m.options.absent[page];
        const bool mapped = !m.options.absent[page] && !m.waiting[page];
        // Bit 3 and bits 8-11 are ignored by the MMU and kept on the
        // write-back: junk there shows one that does not keep them.
        const uint32_t entry = frame | PG_READ | (m.program.filled[page] ? 0u : uint32_t{PG_WRITE}) |
                               (mapped ? uint32_t{PG_PRESENT} : 0u) | (rng.below(0x1000) & 0xF08u);
        m.physical.write32(m.entry_at(page), entry);
    }
}

// The faulting instruction as the host sees memory (through its own
// knowledge of the layout, not the MMU): its bytes where their page is
// present, and its disassembly.
struct InstructionView {
    const Machine* machine;
    bool readable = true;
};

Z80EX_BYTE view_byte(Z80EX_WORD address, void* user) {
    auto& view = *static_cast<InstructionView*>(user);
    const Machine& m = *view.machine;
    const uint32_t page = address >> 12;
    if (!m.present(page)) {
        view.readable = false;
        return 0;
    }
    return m.physical.read8(m.layout.frames[page] + (address & 4095u));
}

plughost::readers::Translation translation_of(const contract::ModelWalk& walk, uint32_t address) {
    plughost::readers::Translation t;
    t.outcome = walk.outcome;
    t.directory_index = contract::directory_index(address);
    t.directory_entry_at = walk.directory_entry_at;
    t.directory_entry = walk.directory_entry;
    t.table_index = contract::table_index(address);
    t.table_entry_at = walk.table_entry_at;
    t.table_entry = walk.table_entry;
    t.physical = walk.physical;
    return t;
}

// The model of the MMU reading this machine's physical memory, for the
// walk's explanation of a fault.
class PhysicalBus final : public contract::ModelHost {
public:
    explicit PhysicalBus(const PhysicalMemory& memory) : memory_(memory) {}
    bool bus_bound() const override { return true; }
    bool fault_bound() const override { return false; }
    uint32_t bus(uint32_t address, uint32_t, uint32_t) override { return memory_.read8(address); }
    void fault(uint32_t) override {}

private:
    const PhysicalMemory& memory_;
};

FaultReport report_fault(const Machine& m, uint16_t pc) {
    FaultReport f;
    f.address = m.fault_address;
    f.access = m.fault_access;
    f.instruction_address = pc;
    InstructionView view{&m};
    std::array<char, 64> text{};
    int t1 = 0;
    int t2 = 0;
    const int length = z80ex_dasm(text.data(), static_cast<int>(text.size()), 0, &t1, &t2, view_byte, pc, &view);
    for (int i = 0; i < length; ++i) {
        InstructionView one{&m};
        const Z80EX_BYTE byte = view_byte(static_cast<Z80EX_WORD>(pc + i), &one);
        if (!one.readable) {
            break;
        }
        f.bytes.push_back(byte);
    }
    // z80ex_dasm read zeros where a page is absent: its text is then a
    // guess, so the report says only what it could read.
    f.disassembly = f.bytes.size() == static_cast<size_t>(length) ? std::string(text.data()) : std::string();
    // An operand byte is part of the fetch, though not an M1 cycle.
    const auto offset = static_cast<uint16_t>((m.fault_address & 0xFFFFu) - pc);
    if (f.access == Access::Read && (m.fault_address >> 16) == m.options.mbase && offset < length) {
        f.access = Access::Fetch;
    }
    PhysicalBus host(m.physical);
    const contract::MmuModel model{m.layout.dirbase};
    const bool read = f.access != Access::Write;
    const contract::ModelWalk walk = model.walk(host, m.fault_address, read ? ACC_READ : 0u);
    f.explanation = plughost::explain_walk(translation_of(walk, m.fault_address), read);
    f.writes.assign(m.writes.begin(), m.writes.begin() + static_cast<std::ptrdiff_t>(m.write_count));
    return f;
}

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
    active = &m;
    mmu.init(options.trace_limit > 0 ? &traced_bus : &bus, &fault);
    contract::write_dirbase(mmu, m.layout.dirbase);
    create_cpu(m, paged_read, paged_write);
    // The observer may throw (an output that cannot be written): the bus
    // must not be left pointing at a machine that is gone.
    struct Inactive {
        ~Inactive() { active = nullptr; }
    } inactive;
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

namespace {

std::string pages_text(uint16_t mask) {
    std::string text;
    for (uint32_t page = 0; page < kPages; ++page) {
        if (mask & (1u << page)) {
            text += (text.empty() ? "" : " ") + hostkit::hex16(page << 12);
        }
    }
    return text.empty() ? "none" : text;
}

template <typename T>
std::string differ(const char* what, const T& flat, const T& paged) {
    return std::string(what) + ": flat " + std::to_string(flat) + ", paged " + std::to_string(paged);
}

}  // namespace

std::string compare_runs(const RunResult& flat, const RunResult& paged) {
    if (flat.ending != paged.ending) {
        std::string paged_end = ending_name(paged.ending);
        if (paged.fault) {
            paged_end += " (" + std::string(access_name(paged.fault->access)) + " at " +
                         hostkit::hex32(paged.fault->address) + ")";
        }
        return std::string("ending: flat ") + ending_name(flat.ending) + ", paged " + paged_end;
    }
    if (program_exited(flat.ending) && flat.exit_status != paged.exit_status) {
        return differ("exit status", flat.exit_status, paged.exit_status);
    }
    if (flat.instructions != paged.instructions) {
        return differ("instructions", flat.instructions, paged.instructions);
    }
    if (flat.t_states != paged.t_states) {
        return differ("T-states", flat.t_states, paged.t_states);
    }
    for (size_t i = 0; i < flat.registers.values.size(); ++i) {
        if (flat.registers.values[i] != paged.registers.values[i]) {
            return std::string("register ") + kRegisterNames[i] + ": flat " + hostkit::hex16(flat.registers.values[i]) +
                   ", paged " + hostkit::hex16(paged.registers.values[i]);
        }
    }
    if (!flat.output.same_as(paged.output)) {
        const std::string sizes = ": flat wrote " + std::to_string(flat.output.length()) + " bytes, paged " +
                                  std::to_string(paged.output.length());
        if (const std::optional<uint64_t> at = paged.output.parted_from_earlier()) {
            return "console output from byte " + std::to_string(*at) + sizes;
        }
        return "console output past its first " + std::to_string(OutputDigest::kKept) +
               " bytes (which agree; only those are kept)" + sizes;
    }
    for (size_t a = 0; a < flat.memory.size() && a < paged.memory.size(); ++a) {
        if (flat.memory[a] != paged.memory[a]) {
            return "memory at " + hostkit::hex16(static_cast<uint32_t>(a)) + ": flat 0x" +
                   hostkit::hex_byte(flat.memory[a]) + ", paged 0x" + hostkit::hex_byte(paged.memory[a]);
        }
    }
    if (flat.touched != paged.accessed) {
        return "accessed bits: the flat run touched pages " + pages_text(flat.touched) +
               "; the paged run's entries have the accessed bit on pages " + pages_text(paged.accessed);
    }
    return {};
}

}  // namespace plughost_run
