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

// One case of a check that the plug-in did not meet: what was done, and
// how the result differed from what the rule wants.
struct DifferingCase {
    // What was done: "identity read (address 0x00001000, data 0x00000000,
    // flags 0x00000001)", "cell (-3,-3)".
    std::string call;
    // How it differed, when one line says it, read after the call:
    // "0x00000001, expected 0x00000000".
    std::string summary;
    // How it differed, line by line, each line ending in a newline.
    std::string details;
    // For an MMU case, the calls the rule wants (entries' reads in the
    // plug-in's order where the order is open) and the plug-in's, in the
    // order it made them; empty when the check has no calls to show.
    std::vector<Call> expected, actual;

    bool operator==(const DifferingCase&) const = default;
};

// What one check found, as data: whoever reports it (a test, plughost
// check's text, JSON and JUnit) renders it from these fields.
struct CheckResult {
    // A finding is one of the check's cases, or a note: a line that is no
    // case (a line over the cases saying what they show together, or a
    // failure of the check as a whole).
    struct Finding {
        enum class Kind { Case, Note } kind = Kind::Note;
        // A note's line, with its newline when it has one.
        std::string note;
        DifferingCase differing;

        bool operator==(const Finding&) const = default;
    };

    // In the order the check found them.
    std::vector<Finding> findings;
    // The calls of the first case that differed, expected and the
    // plug-in's, or of the check's one finding that shows calls.
    std::vector<Call> expected, actual;
    // The cases that differed and were not recorded, past kMostCases: a
    // count, so that a check that differs in every one of a million calls
    // still sends a report of bounded size.
    uint32_t unrecorded_cases = 0;
    // The allocator calls the check's calls made ("called malloc 2 times
    // during its calls"); empty when they made none.
    std::string allocation;
    // The cases this machine could not try, and why (an address space too
    // small for a frame), a line each: the check passed without them.
    std::string not_all_tried;
    // Why the check's watch could not be set on this machine at all (no
    // seccomp, under Valgrind); it passed without watching.
    std::string unwatched;

    // Cases recorded in full; past this many a check's cases are counted.
    static constexpr size_t kMostCases = 64;

    CheckResult() = default;
    // A check that found one note: text is its line (or lines), as given.
    explicit CheckResult(std::string text) { add_note(std::move(text)); }

    void add_case(DifferingCase c);
    void add_case(std::string call, std::string summary, std::string details = {});
    // Adds text as a note a line, the last without a newline when text
    // ends without one.
    void add_note(std::string text);
    // The same, before every finding so far: a line over the cases.
    void put_first(std::string text);
    // Moves the findings of other after these.
    void append(CheckResult other);

    // True when the check found nothing: the plug-in kept the rule.
    bool kept() const { return findings.empty() && unrecorded_cases == 0 && allocation.empty(); }
    // How many cases differed, recorded or not.
    size_t differing_cases() const;

    bool operator==(const CheckResult&) const = default;
};

// One line of a result's text, with what it is, for a reader that shows
// part of it: the first line of a case with details under it (its
// heading), the first line of any finding (a lead), or neither.
struct ReportLine {
    std::string text;
    bool heading = false;
    bool lead = false;
};

// The result's text, the findings in order, then the unrecorded cases'
// count and the allocation: what a person reads.
std::vector<ReportLine> report_lines(const CheckResult& result);
std::string report_text(const CheckResult& result);
// What the check could not try here, as lines, or for a watch that could
// not be set the words that say so and why; empty when it tried
// everything.
std::string not_tried_text(const CheckResult& result);
// True when the check could not watch here at all (not_tried_text then
// says why on its first line).
inline bool unwatched(const CheckResult& result) { return !result.unwatched.empty(); }

struct MmuCheck {
    std::string_view name;  // short, stable, one word with dashes
    std::string_view rule;  // the rule it holds the plug-in to, in a sentence
    Scope scope = Scope::Contract;
    CheckResult (*run)(const MmuExports& mmu) = nullptr;
};

struct GlyphCheck {
    std::string_view name;
    std::string_view rule;
    Scope scope = Scope::Contract;
    CheckResult (*run)(const GlyphExports& glyph) = nullptr;
};

std::span<const MmuCheck> mmu_checks();
std::span<const GlyphCheck> glyph_checks();

// Runs one check against a plug-in.  Every caller goes through these, so
// what surrounds a check run (the count of allocator calls) lives in one
// place.
CheckResult run_check(const MmuCheck& check, const MmuExports& mmu);
CheckResult run_check(const GlyphCheck& check, const GlyphExports& glyph);

}  // namespace contract
