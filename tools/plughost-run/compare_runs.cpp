/*
 * Compares two finished runs and describes the first difference in words. The checks go from the
 * coarse to the fine: how the runs ended, their counts, registers, output, memory, and last the
 * pages used. A mismatch returns at once, so one message does not mean that there is only one
 * difference.
 */
#include "compare_runs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "hostkit/hex_text.h"

namespace plughost_run {

namespace {

std::string pages_text(uint16_t mask) {
    std::string text;
    for (uint32_t page = 0; page < kPages; ++page) {
        // Bit n stands for the 4096-byte page at n << 12: mask 0x0005 lists the addresses 0x0000
        // and 0x2000.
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
    // The endings are equal by now, so asking about one run is enough; without an exit the
    // statuses are not compared.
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
        // This needs paged.output to have been built with flat.output as its earlier digest. If
        // flat wrote 10 bytes and paged only the first 7 of them, the answer is byte 7.
        if (const std::optional<uint64_t> at = paged.output.parted_from_earlier()) {
            return "console output from byte " + std::to_string(*at) + sizes;
        }
        return "console output past its first " + std::to_string(OutputDigest::kKept) +
               " bytes (which agree; only those are kept)" + sizes;
    }
    // The bound is the shorter memory, so neither is read past its end.
    for (size_t a = 0; a < flat.memory.size() && a < paged.memory.size(); ++a) {
        if (flat.memory[a] != paged.memory[a]) {
            return "memory at " + hostkit::hex16(static_cast<uint32_t>(a)) + ": flat 0x" +
                   hostkit::hex_byte(flat.memory[a]) + ", paged 0x" + hostkit::hex_byte(paged.memory[a]);
        }
    }
    // The masks must be equal, so a page too many is reported as well as one missing.
    if (flat.touched != paged.accessed) {
        return "accessed bits: the flat run touched pages " + pages_text(flat.touched) +
               "; the paged run's entries have the accessed bit on pages " + pages_text(paged.accessed);
    }
    return {};
}

}  // namespace plughost_run
