/*
 * Builds, merges and renders check results, and runs a check under an allocation watch. Findings
 * keep notes and cases in one ordered list; cases beyond kMostCases are only counted. report_text
 * and report_lines both go through rendered, so they show the same text, with the allocation
 * report that counted stores at its end.
 */
#include <algorithm>
#include <map>

#include "allocation_watch.h"
#include "checks.h"

namespace contract {

std::string_view scope_word(Scope scope) {
    switch (scope) {
        case Scope::Contract:
            return "contract";
        case Scope::Choice:
            return "choice";
        case Scope::Binary:
            return "binary";
    }
    return "contract";
}

std::string_view op_word(Call::Op op) {
    switch (op) {
        case Call::Op::Read:
            return "read";
        case Call::Op::Write:
            return "write";
        case Call::Op::Fault:
            return "fault";
        case Call::Op::Final:
            return "final";
    }
    return "read";
}

void CheckResult::add_case(DifferingCase c) {
    // differing_cases() includes the unrecorded ones, so once the limit is reached further cases
    // only raise the counter.
    if (differing_cases() >= kMostCases) {
        ++unrecorded_cases;
        return;
    }
    Finding f;
    f.kind = Finding::Kind::Case;
    f.differing = std::move(c);
    findings.push_back(std::move(f));
}

void CheckResult::add_case(std::string call, std::string summary, std::string details) {
    add_case(DifferingCase{std::move(call), std::move(summary), std::move(details), {}, {}});
}

// Makes one finding per line, each keeping its newline. Rendering adds none to a note, so a text
// without a closing newline runs into the next finding; an empty text adds nothing.
void CheckResult::add_note(std::string text) {
    for (size_t at = 0; at < text.size();) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        Finding f;
        f.note = text.substr(at, end - at);
        findings.push_back(std::move(f));
        at = end;
    }
}

void CheckResult::put_first(std::string text) {
    // Collected apart so that the lines go in as a block; inserting each at the front in turn
    // would reverse them.
    CheckResult first;
    first.add_note(std::move(text));
    findings.insert(findings.begin(), std::make_move_iterator(first.findings.begin()),
                    std::make_move_iterator(first.findings.end()));
}

void CheckResult::append(CheckResult other) {
    for (Finding& f : other.findings) {
        if (f.kind == Finding::Kind::Case) {
            add_case(std::move(f.differing));
        } else {
            findings.push_back(std::move(f));
        }
    }
    // Added after the cases: adding it earlier would bring the count to the limit sooner and turn
    // away cases that still fit.
    unrecorded_cases += other.unrecorded_cases;
    if (expected.empty() && actual.empty()) {
        expected = std::move(other.expected);
        actual = std::move(other.actual);
    }
}

size_t CheckResult::differing_cases() const {
    const auto recorded =
        std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.kind == Finding::Kind::Case; });
    return static_cast<size_t>(recorded) + unrecorded_cases;
}

namespace {

// The text of a result, and where in it each line that starts a finding
// starts, with whether it heads details.
std::string rendered(const CheckResult& r, std::map<size_t, bool>* leads) {
    std::string text;
    // Must run before the text it marks is appended, as text.size() is then the start of that
    // line.
    const auto lead = [&](bool heading) {
        if (leads) {
            (*leads)[text.size()] = heading;
        }
    };
    for (const CheckResult::Finding& f : r.findings) {
        if (f.kind == CheckResult::Finding::Kind::Note) {
            lead(false);
            text += f.note;
            continue;
        }
        const DifferingCase& c = f.differing;
        lead(!c.details.empty());
        // Call x, summary y and details z give "x: y:" with z on the next line; without details
        // the line is "x: y".
        text +=
            c.call + (c.summary.empty() ? "" : ": " + c.summary) + (c.details.empty() ? "" : ":") + "\n" + c.details;
    }
    if (r.unrecorded_cases > 0) {
        lead(false);
        text += "(" + std::to_string(r.unrecorded_cases) + " more differing cases, not recorded)\n";
    }
    if (!r.allocation.empty()) {
        // The separating newline goes in before lead, so the mark falls on the allocation text and
        // not on the blank line.
        text += text.empty() ? "" : "\n";
        lead(false);
        text += r.allocation;
    }
    return text;
}

}  // namespace

std::string report_text(const CheckResult& result) { return rendered(result, nullptr); }

std::vector<ReportLine> report_lines(const CheckResult& result) {
    std::map<size_t, bool> leads;
    const std::string text = rendered(result, &leads);
    std::vector<ReportLine> lines;
    for (size_t at = 0; at < text.size();) {
        // find gives npos on a last line without a newline, which min turns into the end of the
        // text. A closing newline adds no empty line, as at then equals the size.
        const size_t end = std::min(text.find('\n', at), text.size());
        const auto found = leads.find(at);
        lines.push_back({text.substr(at, end - at), found != leads.end() && found->second, found != leads.end()});
        at = end + 1;
    }
    return lines;
}

std::string not_tried_text(const CheckResult& result) {
    if (!result.unwatched.empty()) {
        return "not checked here: " + result.unwatched;
    }
    return result.not_all_tried;
}

namespace {

// Every check's calls run under the allocation watch: the contract allows
// no allocation in any call, so whatever the check itself holds the
// plug-in to, an allocator call fails it too.
template <typename Check, typename Exports>
CheckResult counted(const Check& check, const Exports& exports) {
    AllocationWatch watch;
    // The check gets the watched exports in place of the plain ones, and the report is taken only
    // after the run, when its calls have been made.
    CheckResult result = check.run(watch.watched(exports));
    result.allocation = watch.report();
    return result;
}

}  // namespace

CheckResult run_check(const MmuCheck& check, const MmuExports& mmu) { return counted(check, mmu); }

CheckResult run_check(const GlyphCheck& check, const GlyphExports& glyph) { return counted(check, glyph); }

}  // namespace contract
