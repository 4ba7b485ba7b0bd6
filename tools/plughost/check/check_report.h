// What plughost check found, in the forms its readers want: lines for a
// person, JUnit XML and JSON for CI, and the form a check's child sends it
// in.
#pragma once

#include <iosfwd>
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

struct CheckOutcome {
    std::string name;
    std::string rule;
    contract::Scope scope = contract::Scope::Contract;
    Result result = Result::Fail;
    std::string message;                           // what differed, or how the child ended; empty on a pass
    std::vector<contract::Call> expected, actual;  // the first differing case's calls
    double seconds = 0;
    std::string skipped;  // cases this machine could not try, and why
    // What its processes wrote on standard output and standard error,
    // escaped and bounded, a line a stream (IsolatedResult::written).
    std::string written;
};

struct PluginOutcome {
    PluginKind kind;
    std::string library;
    std::string sha256;  // of the library's file, as hex; empty when not taken
    std::vector<CheckOutcome> checks;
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

// The child's report of one check, and back: false when text is not one.
std::string encode_outcome(const contract::Outcome& outcome);
bool decode_outcome(const std::string& text, contract::Outcome* outcome);

// The first case that differed and how, on one line.
std::string first_difference(const std::string& message);

// A warn or FAIL line's text after the check's name: the rule, and the
// first difference.
std::string headline(const std::string& rule, const std::string& message);

// The lines under a FAIL line: the first failing case, with its traces or
// bytes (less the heading the FAIL line already shows), or with verbose
// the whole message; at most max_lines of it.
std::string failure_detail(const std::string& message, bool verbose);

// Text as valid UTF-8: each byte of a sequence that is not becomes U+FFFD,
// so that a library path of any bytes still gives valid JSON and XML.
std::string valid_utf8(const std::string& text);

// With only_failed, the passing checks are left out, of the counts too: the
// JUnit file counts the testcases it holds, and names how many passes it
// left out in a property.  A pass that could not try every case here is a
// skipped testcase, its cases a list in JSON.
std::string junit_xml(const std::vector<PluginOutcome>& plugins, const ReportIdentity& identity);
std::string json_document(const std::vector<PluginOutcome>& plugins, const ReportIdentity& identity);

}  // namespace plughost
