/*
 * Turns check verdicts into what a report prints: which verdicts it shows, totals over the
 * libraries, and text for untried cases and durations.
 */
#include "check_report.h"

#include <cstdio>

namespace plughost {

bool shown(const CheckVerdict& c, const ReportIdentity& identity) {
    return !identity.only_failed || c.result != Result::Pass;
}

Tally tally(const std::vector<LibraryReport>& libraries) {
    Tally t;
    for (const LibraryReport& p : libraries) {
        for (const CheckVerdict& c : p.checks) {
            (c.result == Result::Pass ? t.passed : c.result == Result::Warn ? t.warned : t.failed) += 1;
        }
    }
    return t;
}

std::vector<std::string> not_tried_lines(const contract::CheckResult& found) {
    const std::string text = contract::not_tried_text(found);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        // Without a final newline, npos is cut to the text's size, so the last line is kept and
        // the next step ends the loop: "a\n\nb" gives "a" and "b".
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) {
            lines.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return lines;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace plughost
