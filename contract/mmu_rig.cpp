#include "mmu_rig.h"

#include <cstdio>

namespace contract {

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
    problems += hostkit::trace_difference(expected_trace, host.trace);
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
    problems += hostkit::trace_difference(trace, host.trace);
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
