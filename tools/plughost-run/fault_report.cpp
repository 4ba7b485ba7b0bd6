// The report of a fault: the instruction that made it, as the host sees
// memory, what it wrote before the fault, and the reference model's walk
// of the faulting address told in words.
#include <z80ex/z80ex_dasm.h>

#include <array>
#include <cstddef>
#include <string>

#include "machine_state.h"
#include "tools/common/memory_image/walk_explanation.h"

namespace plughost_run {

namespace {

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

}  // namespace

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
    const plughost::readers::Translation walk{model.walk(host, m.fault_address, read ? ACC_READ : 0u), m.fault_address};
    f.explanation = plughost::explain_walk(walk, read);
    f.writes.assign(m.writes.begin(), m.writes.begin() + static_cast<std::ptrdiff_t>(m.write_count));
    return f;
}

}  // namespace plughost_run
