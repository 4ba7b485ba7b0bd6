// A recording host and the contract model driven side by side: each access
// goes to the plug-in and to the model, and every difference in result,
// bus trace or memory afterwards is written down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "hostkit/hex_text.h"
#include "hostkit/recording_host.h"
#include "mmu_model.h"

namespace contract {

// The flags of a translated read and write, for the checks' calls.
inline constexpr uint32_t kRead = ACC_READ;
inline constexpr uint32_t kWrite = 0;

// Noise in the upper bits of every bus result: a table read must use only
// the byte, and the final access must come back whole.
inline constexpr hostkit::BusBehaviour noisy_bus{0xA5A5A500u, 0x5A5A5A5Au};

enum class ReadOrder { Any, Exact };

// One call of eZ80cpummuki through the model against a recording host's
// memory, the bus answering as behaviour says and every call appended to
// trace.  With bus_bound false no bus function is bound; with fault_bound
// false no fault function is.
uint32_t model_access(MmuModel& model, hostkit::SparseMemory& memory, const hostkit::BusBehaviour& behaviour,
                      uint32_t address, uint32_t data, uint32_t flags, hostkit::Trace& trace, bool bus_bound = true,
                      bool fault_bound = true);

class MmuRig {
public:
    explicit MmuRig(const MmuExports& mmu, hostkit::BusBehaviour behaviour = noisy_bus);

    hostkit::RecordingHost host;
    MmuModel model;
    // What the check has found so far.
    CheckResult result;
    // How an entry's four byte reads are compared: the contract leaves
    // their order open; this project's plug-ins issue them at +2, +3, +1,
    // +0.
    ReadOrder order = ReadOrder::Any;

    // What the check found: every case that differed, and the calls of
    // the first.
    CheckResult outcome() const { return result; }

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
                        const hostkit::Trace& trace, uint32_t wanted);

    // Records a failure when value differs from wanted.
    void expect_value(std::string_view what, uint32_t value, uint32_t wanted);

    // One access through the plug-in, marked on the host as a call made on
    // this thread, so that a callback from elsewhere is seen.
    uint32_t call(uint32_t address, uint32_t data, uint32_t flags);
    // eZ80cpummuki_init again with the host's functions, marked the same way.
    void rebind();

private:
    // Makes one call and says how its result and calls differ from the
    // ones given, a line each; host.trace holds the calls afterwards.
    std::string call_differences(uint32_t address, uint32_t data, uint32_t flags, const hostkit::Trace& trace,
                                 uint32_t wanted);
    void record(std::string_view what, uint32_t address, uint32_t data, uint32_t flags, const std::string& problems,
                const hostkit::Trace& expected, const hostkit::Trace& actual);

    const MmuExports& mmu_;
};

// Addresses and values in failure messages.
using hostkit::hex32;

// Where two traces part, with the plug-in's calls as it made them.  With
// ReadOrder::Any, four reads of the plug-in that fetch the same entry's four
// bytes as four expected ones match them in any order: the contract leaves
// that order open, as the value depends only on the bytes.  Everything
// else, the entries' order and the write-back's +0 .. +3 among it, must
// match exactly.
std::string walk_difference(const hostkit::Trace& expected, const hostkit::Trace& actual,
                            ReadOrder order = ReadOrder::Any);

// True when actual matches expected, entries' reads in any order, as
// walk_difference(expected, actual) finds them; allocates nothing.
bool traces_match(const hostkit::Trace& expected, const hostkit::Trace& actual);

// Where actual first reads an entry's four bytes in another order than
// expected does (the same four reads, at the same place in the trace);
// actual.size() when it never does.
// *entries, when given, counts the expected entries whose four reads
// actual makes at their place, in any order.
size_t first_reordered_entry(const hostkit::Trace& expected, const hostkit::Trace& actual, int* entries = nullptr);

// The expected trace with each of its entries' four reads put in the order
// the plug-in made them, where the plug-in's four are the same bytes.
hostkit::Trace in_plugin_read_order(const hostkit::Trace& expected, const hostkit::Trace& actual);

// One access's trace as calls: the last bus call of an access that ended
// without a fault and after a whole walk is the final access.
std::vector<Call> calls_of(const hostkit::Trace& trace);

}  // namespace contract
