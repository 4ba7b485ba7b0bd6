#include "trace.h"

#include <cstdio>

namespace hostkit {

std::string describe(const Event& event) {
    char line[96];
    if (event.kind == Event::Kind::Fault) {
        std::snprintf(line, sizeof line, "fault 0x%08x", event.address);
    } else {
        std::snprintf(line, sizeof line, "%s 0x%08x data=0x%08x flags=0x%08x", (event.flags & 1u) ? "read " : "write",
                      event.address, event.data, event.flags);
    }
    return line;
}

void append_entry_reads(Trace& trace, uint32_t at) {
    for (uint32_t k : {2u, 3u, 1u, 0u}) {
        trace.push_back(read_call(at + k));
    }
}

void append_entry_writes(Trace& trace, uint32_t at, uint32_t entry) {
    for (uint32_t k = 0; k < 4; ++k) {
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
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        ++i;
    }
    std::string text = "call " + std::to_string(i + 1) + ": expected ";
    text += i < expected.size() ? describe(expected[i]) : std::string("no more calls");
    text += ", got ";
    text += i < actual.size() ? describe(actual[i]) : std::string("no more calls");
    text += "\nexpected trace:\n" + describe(expected) + "actual trace:\n" + describe(actual);
    return text;
}

}  // namespace hostkit
