/*
 * Frames a child's report as a header, a decimal length, a newline and the text, and judges from
 * the bytes received how the child ended. The parent first parses with an empty secret to learn
 * that the report is whole, then sends the secret. After the child has ended, judge_child accepts
 * the report only if the matching answer follows it.
 */
#include "report_frame.h"

namespace plughost {

namespace {

constexpr const char* kReportHeader = "plughost-report ";
constexpr const char* kAnswerHeader = "plughost-secret ";

// The length of the one whole report at the start of bytes, header
// included, with its text; 0 when there is none.
size_t whole_report(const std::string& bytes, std::string* text) {
    const std::string header(kReportHeader);
    if (bytes.compare(0, header.size(), header) != 0) {
        return 0;
    }
    const size_t newline = bytes.find('\n', header.size());
    // At most 12 digits, so the length cannot overflow a 64-bit size_t.
    if (newline == std::string::npos || newline == header.size() || newline - header.size() > 12) {
        return 0;
    }
    size_t length = 0;
    for (size_t i = header.size(); i < newline; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return 0;
        }
        length = length * 10 + static_cast<size_t>(bytes[i] - '0');
    }
    // A report still arriving counts as none, so the caller can try again with more bytes.
    if (bytes.size() - newline - 1 < length) {
        return 0;
    }
    *text = bytes.substr(newline + 1, length);
    // For "plughost-report 3\nabc" the newline is at 17, so this gives 17 + 1 + 3 = 21, where the
    // answer must start.
    return newline + 1 + length;
}

}  // namespace

std::string frame_report(const std::string& text) { return kReportHeader + std::to_string(text.size()) + "\n" + text; }

std::string secret_answer(const std::string& secret) { return kAnswerHeader + secret + "\n"; }

// With an empty secret, whatever follows the report is ignored; otherwise the rest must equal the
// answer exactly. On false, *text is left as it was.
bool parse_report(const std::string& bytes, const std::string& secret, std::string* text) {
    std::string found;
    const size_t end = whole_report(bytes, &found);
    if (end == 0 || (!secret.empty() && bytes.compare(end, std::string::npos, secret_answer(secret)) != 0)) {
        return false;
    }
    *text = std::move(found);
    return true;
}

std::string flooded_reason() {
    return "sent more than " + std::to_string(kMostReportBytes >> 20) +
           " MiB on its report channel, far more than any report";
}

// The phrases looked for are those judge_child writes once a report has come; change them
// together.
std::string with_case(const std::string& why, const std::string& during) {
    if (why.empty() || during.empty() || why.find("after its report") != std::string::npos ||
        why.rfind("reported, then", 0) == 0) {
        return why;
    }
    return why + ", " + during;
}

IsolatedResult judge_child(const std::string& bytes, const std::string& secret, bool timed_out, bool exited_cleanly,
                           const std::string& ending, unsigned timeout_seconds) {
    IsolatedResult result;
    std::string text;
    // An empty secret means none was sent, and parse_report would then skip the answer check.
    const bool whole = !secret.empty() && parse_report(bytes, secret, &text);
    // Tested first, so a time-out fails even a report that was answered.
    if (timed_out) {
        result.why = "no answer within " + std::to_string(timeout_seconds) + " s";
    } else if (whole && exited_cleanly) {
        result.reported = true;
        result.output = std::move(text);
    } else if (whole) {
        result.why = "reported, then " + ending;
    } else if (!secret.empty() && whole_report(bytes, &text) == bytes.size()) {
        // The report came and nothing after it: the child ended before it
        // could answer, which is no sign of a forgery.
        result.why = ending + " after its report, before confirming it";
    } else if (!secret.empty()) {
        result.why = "its report was not the check's own (" + ending + ")";
    } else {
        result.why = ending + " before reporting";
    }
    return result;
}

}  // namespace plughost
