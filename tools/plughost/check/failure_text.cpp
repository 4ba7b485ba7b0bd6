#include "failure_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace plughost {

namespace {

// Enough of a failing check's first case to see what differed, not pages
// of it.
constexpr size_t kBriefLines = 30;

}  // namespace

std::string first_difference(const contract::CheckResult& found) {
    const std::vector<contract::ReportLine> lines = contract::report_lines(found);
    if (lines.empty()) {
        return {};
    }
    if (lines[0].heading && lines.size() > 1) {
        const size_t text = lines[1].text.find_first_not_of(' ');
        return lines[0].text + " " + (text == std::string::npos ? std::string() : lines[1].text.substr(text));
    }
    return lines[0].text;
}

std::string headline(const std::string& rule, const contract::CheckResult& found) {
    // The binary rules are sentences with a full stop; the stop goes, so
    // that the line reads "... during its calls; cannot load ...".
    const std::string_view kept =
        !rule.empty() && rule.back() == '.' ? std::string_view(rule).substr(0, rule.size() - 1) : rule;
    return std::string(kept) + "; " + first_difference(found);
}

std::string failure_detail(const contract::CheckResult& found, bool verbose) {
    std::vector<contract::ReportLine> lines = contract::report_lines(found);
    while (!lines.empty() && lines.back().text.empty()) {
        lines.pop_back();
    }
    size_t end = lines.size();
    if (!verbose) {
        // The first finding only: up to the next case with details, or,
        // after a finding of one line, the next finding of any kind.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].heading || (lines[i].lead && !lines[i].text.empty() && !lines[0].heading)) {
                end = i;
                break;
            }
        }
    }
    const size_t most = verbose ? lines.size() : kBriefLines;
    std::string text;
    // A one-line finding is all on the FAIL line already, and so are the
    // heading of a longer one and its first line.
    const size_t first = verbose ? 0 : end == 1 ? 1 : lines[0].heading ? std::min<size_t>(2, end) : 0;
    for (size_t i = first; i < end && i < most; ++i) {
        text += "      " + lines[i].text + "\n";
    }
    if (end > most) {
        text += "      ... " + std::to_string(end - most) + " more lines\n";
    }
    if (!verbose && end < lines.size()) {
        text +=
            "      (" + std::to_string(lines.size() - end) + " more lines about other cases; --verbose shows them)\n";
    }
    return text;
}

}  // namespace plughost
