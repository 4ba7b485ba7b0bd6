// What plughost check found, as the reports take it: each check's verdict
// and what it found, each library's checks, and who made the report.  The
// forms a reader wants are made from these: lines for a person
// (text_report.h), JUnit XML and JSON for CI (junit_report.h,
// json_report.h).
#pragma once

#include <string>
#include <vector>

#include "check_list.h"
#include "containment.h"
#include "contract/checks.h"

namespace plughost {

// pass: the rule kept.  warn: a choice or binary rule not kept (or its
// child crashed or hung), in the contract profile.  fail: a contract rule
// not kept, or any rule not kept under --strict.
enum class Result { Pass, Warn, Fail };

// One check's verdict, with what it found.
struct CheckVerdict {
    std::string name;
    std::string rule;
    contract::Scope scope = contract::Scope::Contract;
    Result result = Result::Fail;
    // What the check found, or how its child ended when it sent no report
    // of its own; nothing on a pass but what it could not try here.
    contract::CheckResult found;
    double seconds = 0;
    // What its processes wrote on standard output and standard error,
    // escaped and bounded, a line a stream (IsolatedResult::written).
    std::string written;
};

// One library's checks.
struct LibraryReport {
    PluginKind kind;
    std::string library;
    std::string sha256;  // of the library's file, as hex; empty when not taken
    std::vector<CheckVerdict> checks;
    // Why sha256 is empty, in a report that shows it: the file is not a
    // regular one, or is too large to be a library (file_digest.h).
    std::string sha256_not_taken;
};

// Who made a report and against what, for the reports that say so.
struct ReportIdentity {
    std::string version;  // plughost's
    bool strict = false;  // "strict" or "contract"
    bool only_failed = false;
    // Bad input that stopped the run before any check (a missing library
    // or export): the reports hold it, so CI sees why there are no checks.
    std::string error;
    std::vector<ContainmentPart> containment;  // what the checks' children ran under
};

// How many checks passed, warned and failed, every library's, shown or
// not: the text report's last line and the JSON document's totals.
struct Tally {
    size_t passed = 0, warned = 0, failed = 0;
    size_t total() const { return passed + warned + failed; }
};
Tally tally(const std::vector<LibraryReport>& libraries);

// With only_failed, the passing checks are left out of a report.
bool shown(const CheckVerdict& c, const ReportIdentity& identity);

// The cases a check could not try here, one a line, without empty lines.
std::vector<std::string> not_tried_lines(const contract::CheckResult& found);

// Seconds as the reports give them: "0.125".
std::string seconds_text(double seconds);

}  // namespace plughost
