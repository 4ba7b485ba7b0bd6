// The plug-ins' contract as a list of named checks, run against any library
// with the right exports.  The project's test suite, `plughost check` and
// anything else that judges a plug-in run this one list, each check through
// run_check, so they cannot drift apart.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin_exports.h"

namespace contract {

// What a check holds the plug-in to.
enum class Scope {
    // A rule of the contract: a plug-in that breaks it fails in every
    // profile.
    Contract,
    // This project's own choice where the contract leaves the behaviour
    // open (read order, calls before binding, clipping, refusal): a host
    // may rely on it only when it swaps one of this project's plug-ins for
    // another library.  Reported as a warning, with what the plug-in did;
    // a failure only when the project's choices are asked for too.
    Choice,
    // A rule of the binary form (exports, dependencies, static objects):
    // a warning, or a failure when asked for.
    Binary,
};

// "contract", "choice", "binary".
std::string_view scope_word(Scope scope);

// One call the MMU plug-in made to its host, or one the contract expects.
struct Call {
    enum class Op {
        Read,   // a byte read of a directory or table entry
        Write,  // a byte of the accessed-bit write-back
        Fault,  // the fault function (address only)
        Final,  // the final bus access of a translated access
    } op = Op::Read;
    uint32_t address = 0, data = 0, flags = 0;

    bool operator==(const Call&) const = default;
};

// "read", "write", "fault", "final".
std::string_view op_word(Call::Op op);

// What one check found.
struct Outcome {
    Outcome() = default;
    Outcome(std::string message_, std::vector<Call> expected_ = {}, std::vector<Call> actual_ = {},
            std::string skipped_ = {})
        : message(std::move(message_)),
          expected(std::move(expected_)),
          actual(std::move(actual_)),
          skipped(std::move(skipped_)) {}

    // Empty when the plug-in kept the rule; otherwise what differed, for a
    // Choice check what the plug-in did instead.
    std::string message;
    // For MMU checks that failed: the calls of the first differing case,
    // the expected ones and the plug-in's in the order it made them.
    std::vector<Call> expected, actual;
    // What the check could not try on this machine, and why (an address
    // space too small for a frame): it passed without those cases.
    std::string skipped;

    bool kept() const { return message.empty(); }
};

struct MmuCheck {
    std::string_view name;  // short, stable, one word with dashes
    std::string_view rule;  // the rule it holds the plug-in to, in a sentence
    Scope scope = Scope::Contract;
    Outcome (*run)(const MmuExports& mmu) = nullptr;
};

struct GlyphCheck {
    std::string_view name;
    std::string_view rule;
    Scope scope = Scope::Contract;
    Outcome (*run)(const GlyphExports& glyph) = nullptr;
};

std::span<const MmuCheck> mmu_checks();
std::span<const GlyphCheck> glyph_checks();

// Runs one check against a plug-in.  Every caller goes through these, so
// what surrounds a check run (counting, timing) lives in one place.
Outcome run_check(const MmuCheck& check, const MmuExports& mmu);
Outcome run_check(const GlyphCheck& check, const GlyphExports& glyph);

}  // namespace contract
