#include "mmu_rig.h"

#include <cstdio>

namespace contract {

namespace {

bool is_entry_byte_read(const hostkit::Event& e) {
    return e.kind == hostkit::Event::Kind::Bus && e.flags == ACC_READ && e.data == 0;
}

// The trace with each run of four byte reads that covers one entry's
// bytes (base .. base+3, modulo 2^32) put in address order.
hostkit::Trace entry_reads_sorted(hostkit::Trace trace) {
    for (size_t i = 0; i + 4 <= trace.size();) {
        bool reads = true;
        for (size_t k = i; k < i + 4; ++k) {
            reads = reads && is_entry_byte_read(trace[k]);
        }
        bool sorted = false;
        for (size_t b = i; reads && b < i + 4 && !sorted; ++b) {
            const uint32_t base = trace[b].address;
            unsigned seen = 0;
            for (size_t k = i; k < i + 4; ++k) {
                const uint32_t offset = trace[k].address - base;
                seen |= offset < 4 ? 1u << offset : 0u;
            }
            if (seen == 0xFu) {
                for (uint32_t k = 0; k < 4; ++k) {
                    trace[i + k].address = base + k;
                }
                sorted = true;
            }
        }
        i += sorted ? 4 : 1;
    }
    return trace;
}

}  // namespace

std::string walk_difference(const hostkit::Trace& expected, const hostkit::Trace& actual) {
    return hostkit::trace_difference(entry_reads_sorted(expected), entry_reads_sorted(actual));
}

MmuRig::MmuRig(const MmuExports& mmu, hostkit::BusBehaviour behaviour) : host(behaviour), mmu_(mmu) {
    mmu_.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
}

void MmuRig::set_dirbase(uint32_t value) {
    write_dirbase(mmu_, value);
    model.dirbase = value;
    host.trace.clear();
}

void MmuRig::map(uint32_t va, uint32_t table, uint32_t pte) {
    host.memory.write32(model.dirbase + 4 * (va >> 22), table | PG_PRESENT);
    host.memory.write32(table + 4 * ((va >> 12) & 0x3FFu), pte);
}

void MmuRig::expect(std::string_view what, uint32_t address, uint32_t data, uint32_t flags) {
    hostkit::SparseMemory expected_memory = host.memory;
    hostkit::Trace expected_trace;
    const uint32_t expected_result =
        model.access(expected_memory, host.behaviour, address, data, flags, expected_trace);

    host.trace.clear();
    const uint32_t result = mmu_.access(address, data, flags);

    std::string problems;
    if (result != expected_result) {
        problems += "result " + hex32(result) + ", expected " + hex32(expected_result) + "\n";
    }
    problems += walk_difference(expected_trace, host.trace);
    if (!(host.memory == expected_memory)) {
        problems += "memory afterwards differs from what the calls above leave\n";
    }
    if (!problems.empty()) {
        failures += std::string(what) + " (address " + hex32(address) + ", data " + hex32(data) + ", flags " +
                    hex32(flags) + "):\n" + problems;
    }
    host.trace.clear();
}

void MmuRig::expect_exactly(std::string_view what, uint32_t address, uint32_t data, uint32_t flags,
                            const hostkit::Trace& trace, uint32_t result) {
    host.trace.clear();
    const uint32_t got = mmu_.access(address, data, flags);
    std::string problems;
    if (got != result) {
        problems += "result " + hex32(got) + ", expected " + hex32(result) + "\n";
    }
    problems += walk_difference(trace, host.trace);
    if (!problems.empty()) {
        failures += std::string(what) + " (address " + hex32(address) + ", data " + hex32(data) + ", flags " +
                    hex32(flags) + "):\n" + problems;
    }
    host.trace.clear();
}

void MmuRig::expect_value(std::string_view what, uint32_t value, uint32_t wanted) {
    if (value != wanted) {
        failures += std::string(what) + ": " + hex32(value) + ", expected " + hex32(wanted) + "\n";
    }
}

}  // namespace contract
