/*
 * Turns recorded calls into readable text and compares two traces. The single-event describe()
 * supplies the wording for the plain listing and for both columns of trace_difference(), which
 * finds the first unequal call and then prints every row.
 */
#include "trace.h"

#include <algorithm>
#include <cstdio>

namespace hostkit {

std::string describe(const Event& event) {
    char line[96];
    if (event.kind == Event::Kind::Fault) {
        std::snprintf(line, sizeof line, "fault 0x%08x", event.address);
    } else {
        // Bit 0 of flags picks the word, and "read " is padded to the length of "write" so the
        // fields line up.
        std::snprintf(line, sizeof line, "%s 0x%08x data=0x%08x flags=0x%08x", (event.flags & 1u) ? "read " : "write",
                      event.address, event.data, event.flags);
    }
    return line;
}

void append_entry_writes(Trace& trace, uint32_t at, uint32_t entry) {
    for (uint32_t k = 0; k < 4; ++k) {
        // Entry 0x00C03067 at 0x1000 becomes writes of 0x67, 0x30, 0xC0 and 0x00 to 0x1000 through
        // 0x1003.
        trace.push_back(write_call(at + k, (entry >> (8 * k)) & 0xFFu));
    }
}

std::string describe(const Trace& trace) {
    if (trace.empty()) {
        return "  (no calls)\n";
    }
    std::string text;
    for (size_t i = 0; i < trace.size(); ++i) {
        text += "  " + std::to_string(i + 1) + ". " + describe(trace[i]) + "\n";
    }
    return text;
}

std::string trace_difference(const Trace& expected, const Trace& actual) {
    if (expected == actual) {
        return {};
    }
    size_t first = 0;
    // The end of the shorter trace also stops the search: if actual has just the first two of
    // three expected calls, first is 2 and the message says call 3 got "no more calls".
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
        ++first;
    }
    const auto call = [](const Trace& t, size_t i) {
        return i < t.size() ? describe(t[i]) : std::string("no more calls");
    };
    std::string text = "call " + std::to_string(first + 1) + ": expected " + call(expected, first) + ", got " +
                       call(actual, first) + "\n";
    // Both traces side by side, one call a line: '>' marks where they
    // part, '*' every later call that differs too.
    constexpr int kColumn = 50;
    char line[160];
    // A bus call's text is 49 characters, so it fits the column. The seven leading blanks match
    // the mark and row number below.
    std::snprintf(line, sizeof line, "       %-*s %s\n", kColumn, "expected", "actual");
    text += line;
    const size_t rows = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < rows; ++i) {
        const std::string want = i < expected.size() ? describe(expected[i]) : std::string("-");
        const std::string got = i < actual.size() ? describe(actual[i]) : std::string("-");
        const char mark = i == first ? '>' : (i > first && want != got ? '*' : ' ');
        std::snprintf(line, sizeof line, "  %c%3zu %-*s %s\n", mark, i + 1, kColumn, want.c_str(), got.c_str());
        text += line;
    }
    return text;
}

}  // namespace hostkit
