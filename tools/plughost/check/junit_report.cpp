#include "junit_report.h"

#include "failure_text.h"
#include "tools/common/readers/utf8.h"

namespace plughost {

namespace {

using readers::repaired_utf8;

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML 1.0 has no way to carry the other control characters.
                out += (c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7F ? '?' : static_cast<char>(c);
        }
    }
    return out;
}

// A suite's name: the kind and the library's file name, not its folder, so
// that a CI runner's work folder does not break the suite's history.  The
// path is the suite's library.path property.
std::string suite_title(const LibraryReport& p) {
    const size_t slash = p.library.find_last_of(
#if defined(_WIN32)
        "/\\"
#else
        "/"
#endif
    );
    const std::string file = slash == std::string::npos ? p.library : p.library.substr(slash + 1);
    return std::string(p.kind == PluginKind::Mmu ? "MMU" : "glyph") + " plug-in " + file;
}

// A testsuite's properties: who made the report and how, and for a
// library's suite the library and, with only_failed, how many passes it
// leaves out.
std::string junit_properties(const ReportIdentity& identity, const LibraryReport* p, size_t passes_left_out) {
    std::vector<std::pair<std::string, std::string>> list{
        {"plughost.version", identity.version},
        {"plughost.profile", identity.strict ? "strict" : "contract"},
        {"plughost.containment", containment_text(identity.containment)}};
    if (p) {
        list.insert(list.end(), {{"library.path", p->library}, {"library.sha256", p->sha256}});
        if (!p->sha256_not_taken.empty()) {
            list.emplace_back("library.sha256-not-taken", p->sha256_not_taken);
        }
    }
    if (identity.only_failed) {
        list.emplace_back("plughost.passes-left-out", std::to_string(passes_left_out));
    }
    std::string text = "    <properties>\n";
    for (const auto& [name, value] : list) {
        text += "      <property name=\"" + name + "\" value=\"" + xml_escaped(repaired_utf8(value)) + "\"/>\n";
    }
    return text + "    </properties>\n";
}

// Bad input: no check ran, and the file says why, so that CI sees a
// report that fails rather than none.
std::string junit_error_suite(const ReportIdentity& identity) {
    const std::string message = xml_escaped(repaired_utf8(identity.error));
    return "  <testsuite name=\"plughost check\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\" "
           "time=\"0.000\">\n" +
           junit_properties(identity, nullptr, 0) +
           "    <testcase name=\"input\" classname=\"plughost.check\" time=\"0.000\">\n" + "      <error message=\"" +
           message + "\" type=\"bad input\">" + message + "</error>\n" + "    </testcase>\n  </testsuite>\n";
}

// One check's testcase in the suite called suite.
std::string junit_testcase(const CheckVerdict& c, const std::string& suite) {
    const std::string xml = "    <testcase name=\"" + xml_escaped(c.name) + "\" classname=\"" + suite + "\" time=\"" +
                            seconds_text(c.seconds) + "\"";
    const std::vector<std::string> not_tried = not_tried_lines(c.found);
    std::string inner;
    if (c.result == Result::Pass && !not_tried.empty()) {
        // A pass that could not try every case here: skipped, with the
        // cases left out and why.
        inner = "      <skipped message=\"" + xml_escaped(repaired_utf8("not all tried here: " + not_tried.front())) +
                "\">" + xml_escaped(repaired_utf8(contract::not_tried_text(c.found))) + "</skipped>\n";
    } else if (c.result != Result::Pass) {
        const std::string message = xml_escaped(repaired_utf8(headline(c.rule, c.found)));
        const std::string body = xml_escaped(repaired_utf8(contract::report_text(c.found)));
        // A warning passes: it is there to be read, not counted.
        inner = c.result == Result::Warn
                    ? "      <system-out>warn: " + message + "\n" + body + "</system-out>\n"
                    : "      <failure message=\"" + message + "\" type=\"" +
                          std::string(contract::scope_word(c.scope)) + "\">" + body + "</failure>\n";
    }
    if (!c.written.empty()) {
        // What the check's processes printed, where CI readers look for a
        // test's standard error.
        inner += "      <system-err>" + xml_escaped(repaired_utf8(c.written)) + "</system-err>\n";
    }
    return inner.empty() ? xml + "/>\n" : xml + ">\n" + inner + "    </testcase>\n";
}

// One library's testsuite: the checks shown, counted.
std::string junit_suite(const LibraryReport& p, const ReportIdentity& identity) {
    size_t held = 0, failed = 0, skipped = 0, left_out = 0;
    double time = 0;
    for (const CheckVerdict& c : p.checks) {
        if (!shown(c, identity)) {
            ++left_out;
            continue;
        }
        ++held;
        failed += c.result == Result::Fail;
        // The same test as the testcase's own <skipped>, so the count is of
        // the elements the suite holds.
        skipped += c.result == Result::Pass && !not_tried_lines(c.found).empty();
        time += c.seconds;
    }
    const std::string suite = "plughost." + std::string(kind_word(p.kind));
    std::string xml = "  <testsuite name=\"" + xml_escaped(repaired_utf8(suite_title(p))) + "\" tests=\"" +
                      std::to_string(held) + "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\" skipped=\"" +
                      std::to_string(skipped) + "\" time=\"" + seconds_text(time) + "\">\n";
    xml += junit_properties(identity, &p, left_out);
    for (const CheckVerdict& c : p.checks) {
        if (shown(c, identity)) {
            xml += junit_testcase(c, suite);
        }
    }
    return xml + "  </testsuite>\n";
}

}  // namespace

std::string junit_xml(const std::vector<LibraryReport>& libraries, const ReportIdentity& identity) {
    // The counts are of the testcases the file holds: with only_failed the
    // passes are left out of both, and counted in a property instead.
    size_t tests = 0, failures = 0, errors = 0;
    double seconds = 0;
    for (const LibraryReport& p : libraries) {
        for (const CheckVerdict& c : p.checks) {
            if (shown(c, identity)) {
                ++tests;
                failures += c.result == Result::Fail;
                seconds += c.seconds;
            }
        }
    }
    errors += identity.error.empty() ? 0u : 1u;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"plughost check\" tests=\"" + std::to_string(tests + errors) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" + seconds_text(seconds) +
           "\">\n";
    if (!identity.error.empty()) {
        xml += junit_error_suite(identity);
    }
    for (const LibraryReport& p : libraries) {
        xml += junit_suite(p, identity);
    }
    return xml + "</testsuites>\n";
}

}  // namespace plughost
