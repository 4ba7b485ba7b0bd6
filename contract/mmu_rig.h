// A recording host and the contract model driven side by side: each access
// goes to the plug-in and to the model, and every difference in result,
// bus trace or memory afterwards is written down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checks.h"
#include "hostkit/hex_text.h"
#include "hostkit/recording_host.h"
#include "mmu_model.h"

namespace contract {

// Noise in the upper bits of every bus result: a table read must use only
// the byte, and the final access must come back whole.
inline constexpr hostkit::BusBehaviour noisy_bus{0xA5A5A500u, 0x5A5A5A5Au};

class MmuRig {
public:
    explicit MmuRig(const MmuExports& mmu, hostkit::BusBehaviour behaviour = noisy_bus);

    hostkit::RecordingHost host;
    MmuModel model;
    std::string failures;

    hostkit::SparseMemory& memory() { return host.memory; }

    // Sets dirbase through four control-register writes, as a host would.
    void set_dirbase(uint32_t value);

    // Maps the virtual page holding va: the directory entry for it points at
    // table (with the present bit), and the table entry is pte.
    void map(uint32_t va, uint32_t table, uint32_t pte);

    // One access through the plug-in, compared with the model.
    void expect(std::string_view what, uint32_t address, uint32_t data, uint32_t flags);

    // One access through the plug-in, compared with a trace and result
    // written out by hand.
    void expect_exactly(std::string_view what, uint32_t address, uint32_t data, uint32_t flags,
                        const hostkit::Trace& trace, uint32_t result);

    // Records a failure when value differs from wanted.
    void expect_value(std::string_view what, uint32_t value, uint32_t wanted);

    uint32_t call(uint32_t address, uint32_t data, uint32_t flags) { return mmu_.access(address, data, flags); }

private:
    const MmuExports& mmu_;
};

// Addresses and values in failure messages.
using hostkit::hex32;

// Where two traces part, with the four byte reads of each page-table entry
// taken in address order on both sides: the contract leaves the order of
// those reads to the plug-in, as the value depends only on the bytes.
std::string walk_difference(const hostkit::Trace& expected, const hostkit::Trace& actual);

}  // namespace contract
