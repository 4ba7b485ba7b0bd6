#include "text_report.h"

#include <algorithm>
#include <iostream>

#include "failure_text.h"
#include "hostkit/hex_text.h"

namespace plughost {

TextReport::TextReport(const CheckOptions& args, bool quiet)
    : verbose_(args.verbose), only_failed_(args.only_failed), quiet_(quiet) {}

void TextReport::heading(const std::string& line) {
    if (!quiet_) {
        std::cout << hostkit::terminal_safe(line) << "\n" << std::flush;
    }
}

void TextReport::outcome(const CheckVerdict& c) {
    if (quiet_ || (c.result == Result::Pass && only_failed_)) {
        return;
    }
    // Every line goes through terminal_safe: a message is the child's, and
    // a library can put any bytes in it, a terminal's control sequences
    // that would move the cursor and write over the lines above included.
    std::string text;
    if (c.result == Result::Pass) {
        // A pass says so when some of its cases could not be tried here,
        // or its watch could not be set here at all.
        const std::vector<std::string> not_tried = not_tried_lines(c.found);
        text = "pass  " + c.name +
               (not_tried.empty()              ? ""
                : contract::unwatched(c.found) ? " (" + not_tried.front() + ")"
                                               : " (not all tried here: " + not_tried.front() + ")") +
               "\n";
    } else if (c.result == Result::Warn) {
        // What the library chose, on one line; the cases with verbose.
        text = "warn  " + c.name + ": " + headline(c.rule, c.found) + "\n" +
               (verbose_ ? failure_detail(c.found, true) : "");
    } else {
        text = "FAIL  " + c.name + ": " + headline(c.rule, c.found) + "\n" + failure_detail(c.found, verbose_);
    }
    // What the check's processes printed: under a failure always, and
    // under the others with verbose.
    if (!c.written.empty() && (verbose_ || c.result == Result::Fail)) {
        for (size_t at = 0; at < c.written.size();) {
            const size_t end = std::min(c.written.find('\n', at), c.written.size());
            text += "      " + c.written.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    std::cout << hostkit::terminal_safe(text) << std::flush;
}

std::string title(const Subject& s) {
    // The path as given, which may hold bytes a terminal acts on.
    return std::string(s.kind == PluginKind::Mmu ? "MMU" : "glyph") + " plug-in " + hostkit::escaped(s.path);
}

std::string summary_line(size_t total, size_t warned, size_t failed) {
    std::string line;
    if (failed == 0) {
        line = total == 1 ? "the one check passes" : "all " + std::to_string(total) + " checks pass";
        if (warned > 0) {
            line += ", " + std::to_string(warned) + (warned == 1 ? " with a warning" : " with warnings");
        }
        return line;
    }
    line = std::to_string(failed) + " of " + std::to_string(total) + (total == 1 ? " check" : " checks") +
           (failed == 1 ? " fails" : " fail");
    if (warned > 0) {
        line += ", " + std::to_string(warned) + (warned == 1 ? " warns" : " warn");
    }
    return line;
}

}  // namespace plughost
