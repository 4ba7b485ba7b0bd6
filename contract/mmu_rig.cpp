/*
 * Runs one access through a plug-in and through the model from equal starting memory, then
 * compares results, traces and memory. MmuRig::expect gives the model a copy of the host's memory,
 * makes the plug-in call through call_differences and hands the text to record, which turns any
 * difference into a case; expect_exactly takes a given trace instead. Trace comparisons treat the
 * four byte reads of one entry as a group whose inner order may be left open. host.trace is shared
 * between calls, so it is cleared before each compared call and again after recording.
 */
#include "mmu_rig.h"

#include <algorithm>
#include <cstdio>

#include "case_note.h"

namespace contract {

namespace {

bool is_entry_byte_read(const hostkit::Event& e) {
    return e.kind == hostkit::Event::Kind::Bus && e.flags == ACC_READ && e.data == 0;
}

// True when trace[i .. i+4) are four byte reads of one entry: base + 0 ..
// base + 3, modulo 2^32, in some order; *base, when given, is that base.
bool entry_reads_at(const hostkit::Trace& trace, size_t i, uint32_t* base = nullptr) {
    // Adding to i, and not taking 4 from size(), keeps a trace of fewer than four events from
    // wrapping the unsigned size.
    if (i + 4 > trace.size()) {
        return false;
    }
    for (size_t k = i; k < i + 4; ++k) {
        if (!is_entry_byte_read(trace[k])) {
            return false;
        }
    }
    // Each address is tried as the base, since offset 0 may come at any place: reads at +2, +3,
    // +1, +0 fit only when b reaches the last. A repeated address leaves a bit of seen clear, so
    // the four must be distinct.
    for (size_t b = i; b < i + 4; ++b) {
        unsigned seen = 0;
        for (size_t k = i; k < i + 4; ++k) {
            // The subtraction wraps, so base 0xfffffffe with reads at 0xfffffffe, 0xffffffff, 0
            // and 1 gives offsets 0 to 3. An address below the base becomes a huge offset, which
            // the test keeps out of the shift.
            const uint32_t offset = trace[k].address - trace[b].address;
            seen |= offset < 4 ? 1u << offset : 0u;
        }
        if (seen == 0xFu) {
            if (base) {
                *base = trace[b].address;
            }
            return true;
        }
    }
    return false;
}

// Callers have already found an entry group at i in a, so only b's length is tested. Looking up
// a's events in b is enough: their four addresses differ, so four hits use up all four places in
// b.
bool same_four(const hostkit::Trace& a, const hostkit::Trace& b, size_t i) {
    if (i + 4 > b.size()) {
        return false;
    }
    for (size_t k = i; k < i + 4; ++k) {
        if (std::find(b.begin() + ptrdiff_t(i), b.begin() + ptrdiff_t(i + 4), a[k]) == b.begin() + ptrdiff_t(i + 4)) {
            return false;
        }
    }
    return true;
}

// The recording host of the checks, as the model's host.
class TracedMemory final : public ModelHost {
public:
    TracedMemory(hostkit::SparseMemory& memory, const hostkit::BusBehaviour& behaviour, hostkit::Trace& trace,
                 bool bus_bound, bool fault_bound)
        : memory_(memory), behaviour_(behaviour), trace_(trace), bus_bound_(bus_bound), fault_bound_(fault_bound) {}

    bool bus_bound() const override { return bus_bound_; }
    bool fault_bound() const override { return fault_bound_; }
    uint32_t bus(uint32_t address, uint32_t data, uint32_t flags) override {
        trace_.push_back(hostkit::Event::bus(address, data, flags));
        if (flags & ACC_READ) {
            return behaviour_.read_result(memory_.read8(address));
        }
        // The event above keeps data whole while memory takes its low byte: 0x15A is traced as
        // 0x15A and stored as 0x5A.
        memory_.write8(address, static_cast<uint8_t>(data % 256));
        return behaviour_.write_result;
    }
    void fault(uint32_t address) override { trace_.push_back(hostkit::Event::fault(address)); }

private:
    hostkit::SparseMemory& memory_;
    const hostkit::BusBehaviour& behaviour_;
    hostkit::Trace& trace_;
    bool bus_bound_, fault_bound_;
};

}  // namespace

uint32_t model_access(MmuModel& model, hostkit::SparseMemory& memory, const hostkit::BusBehaviour& behaviour,
                      uint32_t address, uint32_t data, uint32_t flags, hostkit::Trace& trace, bool bus_bound,
                      bool fault_bound) {
    TracedMemory host(memory, behaviour, trace, bus_bound, fault_bound);
    return model.access(host, address, data, flags);
}

hostkit::Trace in_plugin_read_order(const hostkit::Trace& expected, const hostkit::Trace& actual) {
    hostkit::Trace aligned = expected;
    for (size_t i = 0; i < expected.size();) {
        uint32_t expected_base = 0, actual_base = 0;
        if (entry_reads_at(expected, i, &expected_base)) {
            if (entry_reads_at(actual, i, &actual_base)) {
                // The plug-in read some entry's four bytes here, the right
                // one or not: the expected reads go in its order of
                // offsets, so that only a wrong address shows as a
                // difference, and as the distance it is.
                for (size_t k = i; k < i + 4; ++k) {
                    // With expected_base 0x1000 and plug-in reads at 0x2002, 0x2003, 0x2001,
                    // 0x2000, the wanted addresses are 0x1002, 0x1003, 0x1001, 0x1000, and each
                    // pair then differs by 0x1000.
                    const uint32_t want = expected_base + (actual[k].address - actual_base);
                    for (size_t e = i; e < i + 4; ++e) {
                        if (expected[e].address == want) {
                            aligned[k] = expected[e];
                        }
                    }
                }
            }
            // The whole group is passed even when actual has none here. Stepping by one through
            // reads of 0x1000 to 0x1007 would find a false group at 0x1001 to 0x1004.
            i += 4;
        } else {
            ++i;
        }
    }
    return aligned;
}

size_t first_reordered_entry(const hostkit::Trace& expected, const hostkit::Trace& actual, int* entries) {
    for (size_t i = 0; i < expected.size();) {
        if (!entry_reads_at(expected, i)) {
            ++i;
            continue;
        }
        const bool same = same_four(expected, actual, i);
        if (same && entries) {
            // Added to the caller's value, so that must be set beforehand. The search stops at the
            // first reordered entry, which is counted too.
            ++*entries;
        }
        // same has to be tested first: it means that actual reaches i + 4, without which the
        // iterator into it could pass the end.
        if (same && !std::equal(expected.begin() + ptrdiff_t(i), expected.begin() + ptrdiff_t(i + 4),
                                actual.begin() + ptrdiff_t(i))) {
            return i;
        }
        i += 4;
    }
    return actual.size();
}

bool traces_match(const hostkit::Trace& expected, const hostkit::Trace& actual) {
    if (expected.size() != actual.size()) {
        return false;
    }
    for (size_t i = 0; i < expected.size();) {
        if (entry_reads_at(expected, i)) {
            if (!same_four(expected, actual, i)) {
                return false;
            }
            i += 4;
        } else {
            if (!(expected[i] == actual[i])) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

std::string walk_difference(const hostkit::Trace& expected, const hostkit::Trace& actual, ReadOrder order) {
    return hostkit::trace_difference(order == ReadOrder::Any ? in_plugin_read_order(expected, actual) : expected,
                                     actual);
}

std::vector<Call> calls_of(const hostkit::Trace& trace) {
    const bool faulted = std::any_of(trace.begin(), trace.end(),
                                     [](const hostkit::Event& e) { return e.kind == hostkit::Event::Kind::Fault; });
    size_t final_at = trace.size();
    // Nine is the eight byte reads of a directory and a table entry plus the access itself. When
    // no final call is found, final_at stays at trace.size(), an index the loop never reaches.
    // Write-backs before the last event stay Write.
    if (!faulted && trace.size() >= 9 && trace.back().kind == hostkit::Event::Kind::Bus) {
        final_at = trace.size() - 1;
    }
    std::vector<Call> calls;
    for (size_t i = 0; i < trace.size(); ++i) {
        const hostkit::Event& e = trace[i];
        Call::Op op = Call::Op::Fault;
        if (e.kind == hostkit::Event::Kind::Bus) {
            op = i == final_at ? Call::Op::Final : (e.flags & ACC_READ) ? Call::Op::Read : Call::Op::Write;
        }
        calls.push_back({op, e.address, e.data, e.flags});
    }
    return calls;
}

namespace {

// Marks the length of one call of the plug-in on the host, with the thread
// that makes it.
class MarkedCall {
public:
    // was_ takes the old mark before the body sets it, so a marked call inside another leaves the
    // outer mark in place when it ends.
    explicit MarkedCall(hostkit::RecordingHost& host) : host_(host), was_(host.in_call) {
        host_.in_call = true;
        host_.calling_thread = hostkit::current_thread_number();
    }
    ~MarkedCall() { host_.in_call = was_; }
    MarkedCall(const MarkedCall&) = delete;
    MarkedCall& operator=(const MarkedCall&) = delete;

private:
    hostkit::RecordingHost& host_;
    bool was_;
};

}  // namespace

// The exports are held by reference and must outlive the rig. rebind uses both host and mmu_, so
// it runs once the members exist.
MmuRig::MmuRig(const MmuExports& mmu, hostkit::BusBehaviour behaviour) : host(behaviour), mmu_(mmu) { rebind(); }

void MmuRig::rebind() {
    const MarkedCall marked(host);
    mmu_.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
}

uint32_t MmuRig::call(uint32_t address, uint32_t data, uint32_t flags) {
    const MarkedCall marked(host);
    return mmu_.access(address, data, flags);
}

void MmuRig::set_dirbase(uint32_t value) {
    write_dirbase(mmu_, value);
    model.dirbase = value;
    host.trace.clear();
}

// Uses the model's dirbase, so set_dirbase comes first. Both entries go straight into memory and
// leave no trace event; where they overlap, the table entry wins as the later write.
void MmuRig::map(uint32_t va, uint32_t table, uint32_t pte) {
    host.memory.write32(directory_entry_address(model.dirbase, va), table | PG_PRESENT);
    host.memory.write32(table_entry_address(table, va), pte);
}

std::string MmuRig::call_differences(uint32_t address, uint32_t data, uint32_t flags, const hostkit::Trace& trace,
                                     uint32_t wanted) {
    // Events left by an earlier direct call() would otherwise count against this one.
    host.trace.clear();
    const uint32_t got = call(address, data, flags);
    std::string problems;
    if (got != wanted) {
        problems += "result " + hex32(got) + ", expected " + hex32(wanted) + "\n";
    }
    return problems + walk_difference(trace, host.trace, order);
}

void MmuRig::expect(std::string_view what, uint32_t address, uint32_t data, uint32_t flags) {
    note_case(what);
    // Copied before the plug-in runs, because its writes change host.memory. Those changes stay
    // there, so the next expect starts from what this access left.
    hostkit::SparseMemory expected_memory = host.memory;
    hostkit::Trace expected_trace;
    const uint32_t expected_result =
        model_access(model, expected_memory, host.behaviour, address, data, flags, expected_trace);
    std::string problems = call_differences(address, data, flags, expected_trace, expected_result);
    if (!(host.memory == expected_memory)) {
        problems += "memory afterwards differs from what the calls above leave\n";
    }
    record(what, address, data, flags, problems, expected_trace, host.trace);
    host.trace.clear();
}

// The model is not run here, so memory is not compared; only result and trace can differ.
void MmuRig::expect_exactly(std::string_view what, uint32_t address, uint32_t data, uint32_t flags,
                            const hostkit::Trace& trace, uint32_t wanted) {
    note_case(what);
    const std::string problems = call_differences(address, data, flags, trace, wanted);
    record(what, address, data, flags, problems, trace, host.trace);
    host.trace.clear();
}

void MmuRig::record(std::string_view what, uint32_t address, uint32_t data, uint32_t flags, const std::string& problems,
                    const hostkit::Trace& expected, const hostkit::Trace& actual) {
    if (problems.empty()) {
        return;
    }
    DifferingCase c{
        std::string(what) + " (address " + hex32(address) + ", data " + hex32(data) + ", flags " + hex32(flags) + ")",
        {},
        problems,
        calls_of(order == ReadOrder::Any ? in_plugin_read_order(expected, actual) : expected),
        calls_of(actual)};
    // Only the first case fills these, and this must come before add_case, which raises the count
    // and takes c's contents.
    if (result.differing_cases() == 0) {
        result.expected = c.expected;
        result.actual = c.actual;
    }
    result.add_case(std::move(c));
}

void MmuRig::expect_value(std::string_view what, uint32_t value, uint32_t wanted) {
    if (value != wanted) {
        result.add_case(std::string(what), hex32(value) + ", expected " + hex32(wanted));
    }
}

}  // namespace contract
