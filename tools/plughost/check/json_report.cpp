/*
 * Builds the whole JSON report as one string, appending keys in a fixed order: identity,
 * containment, then each library with its checks, then the totals. Separators and brackets are
 * written by hand, so every optional key brings its own leading comma. Free text such as paths,
 * errors and messages goes through repaired_utf8 before json_string quotes it.
 */
#include "json_report.h"

#include "tools/common/cli/json_text.h"
#include "tools/common/readers/utf8.h"

namespace plughost {

namespace {

using readers::repaired_utf8;

// Any value other than Pass and Warn reads as "fail", so a result added to the enum later would
// too.
std::string_view result_word(Result r) { return r == Result::Pass ? "pass" : r == Result::Warn ? "warn" : "fail"; }

std::string json_calls(const std::vector<contract::Call>& calls) {
    std::string json = "[";
    for (size_t i = 0; i < calls.size(); ++i) {
        const contract::Call& c = calls[i];
        // The op word goes between the quotes unescaped, so it must hold no quote or backslash;
        // the numbers are written in decimal.
        json += std::string(i ? ", " : "") + "{\"op\": \"" + std::string(contract::op_word(c.op)) +
                "\", \"address\": " + std::to_string(c.address) + ", \"data\": " + std::to_string(c.data) +
                ", \"flags\": " + std::to_string(c.flags) + "}";
    }
    return json + "]";
}

// {"held": [NAME, ...], "missing": [{"name": NAME, "why": WHY}, ...]}
std::string json_containment(const std::vector<ContainmentPart>& parts) {
    // One pass fills both lists, each keeping the order of parts. With A held, B missing for
    // "denied" and C held, held is "A", "C" and missing has B alone.
    std::string held, missing;
    for (const ContainmentPart& p : parts) {
        if (p.missing.empty()) {
            held += (held.empty() ? "" : ", ") + json_string(p.name);
        } else {
            missing += std::string(missing.empty() ? "" : ", ") + "{\"name\": " + json_string(p.name) +
                       ", \"why\": " + json_string(repaired_utf8(p.missing)) + "}";
        }
    }
    return "{\"held\": [" + held + "], \"missing\": [" + missing + "]}";
}

}  // namespace

std::string json_document(const std::vector<LibraryReport>& libraries, const ReportIdentity& identity) {
    std::string json = "{\n  \"plughost\": " + json_string(identity.version) +
                       ",\n  \"profile\": " + json_string(identity.strict ? "strict" : "contract") +
                       (identity.error.empty() ? "" : ",\n  \"error\": " + json_string(repaired_utf8(identity.error))) +
                       ",\n  \"containment\": " + json_containment(identity.containment) + ",\n  \"plugins\": [";
    for (size_t i = 0; i < libraries.size(); ++i) {
        const LibraryReport& p = libraries[i];
        json +=
            std::string(i ? "," : "") + "\n    {\"kind\": " + json_string(std::string(kind_word(p.kind))) +
            ", \"library\": " + json_string(repaired_utf8(p.library)) + ", \"sha256\": " + json_string(p.sha256) +
            (p.sha256_not_taken.empty() ? std::string()
                                        : ", \"sha256_not_taken\": " + json_string(repaired_utf8(p.sha256_not_taken))) +
            ", \"checks\": [";
        // The index can't place the commas here, since the first check shown may not be the first
        // in the list.
        bool first = true;
        for (const CheckVerdict& c : p.checks) {
            if (!shown(c, identity)) {
                continue;
            }
            json += std::string(first ? "" : ",") + "\n      {\"name\": " + json_string(c.name) +
                    ", \"rule\": " + json_string(c.rule) + ", \"scope\": \"" +
                    std::string(contract::scope_word(c.scope)) + "\", \"result\": \"" +
                    std::string(result_word(c.result)) + "\", \"seconds\": " + seconds_text(c.seconds) +
                    ", \"message\": " + json_string(repaired_utf8(contract::report_text(c.found)));
            // Written whatever the result is, so a failed check lists its untried cases too.
            if (const std::vector<std::string> not_tried = not_tried_lines(c.found); !not_tried.empty()) {
                json += ", \"skipped\": [";
                for (size_t k = 0; k < not_tried.size(); ++k) {
                    json += (k ? ", " : "") + json_string(repaired_utf8(not_tried[k]));
                }
                json += "]";
            }
            if (!c.written.empty()) {
                json += ", \"output\": " + json_string(repaired_utf8(c.written));
            }
            // One side with calls is enough to write both keys: two expected calls and no actual
            // ones give "actual": [].
            if (c.result != Result::Pass && (!c.found.expected.empty() || !c.found.actual.empty())) {
                json += ",\n       \"expected\": " + json_calls(c.found.expected) +
                        ",\n       \"actual\": " + json_calls(c.found.actual);
            }
            json += "}";
            first = false;
        }
        // If first is still true no check was written, and the library stays in the report with
        // "checks": [].
        json += first ? "]}" : "\n    ]}";
    }
    json += libraries.empty() ? "]" : "\n  ]";
    // tally is not given identity, so the filter applied by shown above does not reach these
    // totals.
    const Tally counts = tally(libraries);
    json += ",\n  \"passed\": " + std::to_string(counts.passed) + ",\n  \"warned\": " + std::to_string(counts.warned) +
            ",\n  \"failed\": " + std::to_string(counts.failed) + "\n}\n";
    return json;
}

}  // namespace plughost
