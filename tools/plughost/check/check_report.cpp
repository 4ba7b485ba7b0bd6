#include "check_report.h"

#include "tools/common/cli/json_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace plughost {

namespace {

// Enough of a failing check's report to see what differed, not pages of it.
constexpr size_t kBriefLines = 30;
constexpr size_t kVerboseLines = 200;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// A case's report starts with a heading that is not indented and, when
// details follow, ends with a colon.
bool is_case_heading(const std::string& line) { return !line.empty() && line[0] != ' ' && line.back() == ':'; }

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

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// A suite's name: the kind and the library's file name, not its folder, so
// that a CI runner's work folder does not break the suite's history.  The
// path is the suite's library.path property.
std::string suite_title(const PluginOutcome& p) {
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

// The cases a check could not try here, one a line, without empty lines.
std::vector<std::string> skipped_lines(const std::string& skipped) {
    std::vector<std::string> lines;
    for (std::string& line : lines_of(skipped)) {
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace

std::string first_difference(const std::string& message) {
    const std::vector<std::string> lines = lines_of(message);
    if (lines.empty()) {
        return {};
    }
    if (is_case_heading(lines[0]) && lines.size() > 1) {
        const size_t text = lines[1].find_first_not_of(' ');
        return lines[0] + " " + (text == std::string::npos ? std::string() : lines[1].substr(text));
    }
    return lines[0];
}

std::string headline(const std::string& rule, const std::string& message) {
    // The binary rules are sentences with a full stop; the stop goes, so
    // that the line reads "... during its calls; cannot load ...".
    const std::string_view kept =
        !rule.empty() && rule.back() == '.' ? std::string_view(rule).substr(0, rule.size() - 1) : rule;
    return std::string(kept) + "; " + first_difference(message);
}

std::string failure_detail(const std::string& message, bool verbose) {
    std::vector<std::string> lines = lines_of(message);
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    size_t end = lines.size();
    if (!verbose) {
        // The first case only: up to the next case's heading.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (is_case_heading(lines[i]) || (!lines[i].empty() && lines[i][0] != ' ' && !is_case_heading(lines[0]))) {
                end = i;
                break;
            }
        }
    }
    const size_t most = verbose ? kVerboseLines : kBriefLines;
    std::string text;
    // A one-line case is all on the FAIL line already, and so are the
    // heading of a longer one and its first line.
    const size_t first = verbose ? 0 : end == 1 ? 1 : is_case_heading(lines[0]) ? std::min<size_t>(2, end) : 0;
    for (size_t i = first; i < end && i < most; ++i) {
        text += "      " + lines[i] + "\n";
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

std::string valid_utf8(const std::string& text) {
    std::string out;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        size_t length = 0;
        uint32_t least = 0;
        if (c < 0x80) {
            length = 1;
        } else if (c >= 0xC2 && c < 0xE0) {
            length = 2, least = 0x80;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3, least = 0x800;
        } else if (c >= 0xF0 && c < 0xF5) {
            length = 4, least = 0x10000;
        }
        bool whole = length > 0 && i + length <= text.size();
        uint32_t code = length == 1 ? c : c & (0x3Fu >> length);
        for (size_t k = 1; whole && k < length; ++k) {
            whole = (byte(i + k) & 0xC0) == 0x80;
            code = code << 6 | (byte(i + k) & 0x3F);
        }
        whole = whole && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (whole) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string encode_outcome(const contract::Outcome& outcome) {
    std::string text = "message " + std::to_string(outcome.message.size()) + "\n" + outcome.message + "\n" +
                       "skipped " + std::to_string(outcome.skipped.size()) + "\n" + outcome.skipped + "\n";
    for (const auto* calls : {&outcome.expected, &outcome.actual}) {
        for (const contract::Call& c : *calls) {
            text += std::string(calls == &outcome.expected ? "expected " : "actual ") + std::to_string(int(c.op)) +
                    " " + std::to_string(c.address) + " " + std::to_string(c.data) + " " + std::to_string(c.flags) +
                    "\n";
        }
    }
    return text;
}

bool decode_outcome(const std::string& text, contract::Outcome* outcome) {
    std::istringstream in(text);
    std::string word;
    size_t length = 0;
    if (!(in >> word >> length) || word != "message" || in.get() != '\n' || length > text.size()) {
        return false;
    }
    contract::Outcome found;
    found.message.resize(length);
    if (!in.read(found.message.data(), static_cast<std::streamsize>(length)) || in.get() != '\n') {
        return false;
    }
    if (!(in >> word >> length) || word != "skipped" || in.get() != '\n' || length > text.size()) {
        return false;
    }
    found.skipped.resize(length);
    if (!in.read(found.skipped.data(), static_cast<std::streamsize>(length)) || in.get() != '\n') {
        return false;
    }
    int op = 0;
    uint32_t address = 0, data = 0, flags = 0;
    while (in >> word) {
        if (!(in >> op >> address >> data >> flags) || op < 0 || op > int(contract::Call::Op::Final) ||
            (word != "expected" && word != "actual")) {
            return false;
        }
        (word == "expected" ? found.expected : found.actual)
            .push_back({static_cast<contract::Call::Op>(op), address, data, flags});
    }
    *outcome = std::move(found);
    return true;
}

namespace {

std::string_view result_word(Result r) { return r == Result::Pass ? "pass" : r == Result::Warn ? "warn" : "fail"; }

std::string json_calls(const std::vector<contract::Call>& calls) {
    std::string json = "[";
    for (size_t i = 0; i < calls.size(); ++i) {
        const contract::Call& c = calls[i];
        json += std::string(i ? ", " : "") + "{\"op\": \"" + std::string(contract::op_word(c.op)) +
                "\", \"address\": " + std::to_string(c.address) + ", \"data\": " + std::to_string(c.data) +
                ", \"flags\": " + std::to_string(c.flags) + "}";
    }
    return json + "]";
}

bool shown(const CheckOutcome& c, const ReportIdentity& identity) {
    return !identity.only_failed || c.result != Result::Pass;
}

// A testsuite's properties: who made the report and how, and for a
// library's suite the library and, with only_failed, how many passes it
// leaves out.
std::string junit_properties(const ReportIdentity& identity, const PluginOutcome* p, size_t passes_left_out) {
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
        text += "      <property name=\"" + name + "\" value=\"" + xml_escaped(valid_utf8(value)) + "\"/>\n";
    }
    return text + "    </properties>\n";
}

// Bad input: no check ran, and the file says why, so that CI sees a
// report that fails rather than none.
std::string junit_error_suite(const ReportIdentity& identity) {
    const std::string message = xml_escaped(valid_utf8(identity.error));
    return "  <testsuite name=\"plughost check\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\" "
           "time=\"0.000\">\n" +
           junit_properties(identity, nullptr, 0) +
           "    <testcase name=\"input\" classname=\"plughost.check\" time=\"0.000\">\n" + "      <error message=\"" +
           message + "\" type=\"bad input\">" + message + "</error>\n" + "    </testcase>\n  </testsuite>\n";
}

// One check's testcase in the suite called suite.
std::string junit_testcase(const CheckOutcome& c, const std::string& suite) {
    const std::string xml = "    <testcase name=\"" + xml_escaped(c.name) + "\" classname=\"" + suite + "\" time=\"" +
                            seconds_text(c.seconds) + "\"";
    const std::vector<std::string> not_tried = skipped_lines(c.skipped);
    std::string inner;
    if (c.result == Result::Pass && !not_tried.empty()) {
        // A pass that could not try every case here: skipped, with the
        // cases left out and why.
        inner = "      <skipped message=\"" + xml_escaped(valid_utf8("not all tried here: " + not_tried.front())) +
                "\">" + xml_escaped(valid_utf8(c.skipped)) + "</skipped>\n";
    } else if (c.result != Result::Pass) {
        const std::string message = xml_escaped(valid_utf8(headline(c.rule, c.message)));
        const std::string body = xml_escaped(valid_utf8(c.message));
        // A warning passes: it is there to be read, not counted.
        inner = c.result == Result::Warn
                    ? "      <system-out>warn: " + message + "\n" + body + "</system-out>\n"
                    : "      <failure message=\"" + message + "\" type=\"" +
                          std::string(contract::scope_word(c.scope)) + "\">" + body + "</failure>\n";
    }
    if (!c.written.empty()) {
        // What the check's processes printed, where CI readers look for a
        // test's standard error.
        inner += "      <system-err>" + xml_escaped(valid_utf8(c.written)) + "</system-err>\n";
    }
    return inner.empty() ? xml + "/>\n" : xml + ">\n" + inner + "    </testcase>\n";
}

// One library's testsuite: the checks shown, counted.
std::string junit_suite(const PluginOutcome& p, const ReportIdentity& identity) {
    size_t held = 0, failed = 0, skipped = 0, left_out = 0;
    double time = 0;
    for (const CheckOutcome& c : p.checks) {
        if (!shown(c, identity)) {
            ++left_out;
            continue;
        }
        ++held;
        failed += c.result == Result::Fail;
        skipped += c.result == Result::Pass && !c.skipped.empty();
        time += c.seconds;
    }
    const std::string suite = "plughost." + std::string(kind_word(p.kind));
    std::string xml = "  <testsuite name=\"" + xml_escaped(valid_utf8(suite_title(p))) + "\" tests=\"" +
                      std::to_string(held) + "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\" skipped=\"" +
                      std::to_string(skipped) + "\" time=\"" + seconds_text(time) + "\">\n";
    xml += junit_properties(identity, &p, left_out);
    for (const CheckOutcome& c : p.checks) {
        if (shown(c, identity)) {
            xml += junit_testcase(c, suite);
        }
    }
    return xml + "  </testsuite>\n";
}

}  // namespace

std::string junit_xml(const std::vector<PluginOutcome>& plugins, const ReportIdentity& identity) {
    // The counts are of the testcases the file holds: with only_failed the
    // passes are left out of both, and counted in a property instead.
    size_t tests = 0, failures = 0, errors = 0;
    double seconds = 0;
    for (const PluginOutcome& p : plugins) {
        for (const CheckOutcome& c : p.checks) {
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
    for (const PluginOutcome& p : plugins) {
        xml += junit_suite(p, identity);
    }
    return xml + "</testsuites>\n";
}

namespace {

// {"held": [NAME, ...], "missing": [{"name": NAME, "why": WHY}, ...]}
std::string json_containment(const std::vector<ContainmentPart>& parts) {
    std::string held, missing;
    for (const ContainmentPart& p : parts) {
        if (p.missing.empty()) {
            held += (held.empty() ? "" : ", ") + json_string(p.name);
        } else {
            missing += std::string(missing.empty() ? "" : ", ") + "{\"name\": " + json_string(p.name) +
                       ", \"why\": " + json_string(valid_utf8(p.missing)) + "}";
        }
    }
    return "{\"held\": [" + held + "], \"missing\": [" + missing + "]}";
}

}  // namespace

std::string json_document(const std::vector<PluginOutcome>& plugins, const ReportIdentity& identity) {
    size_t passed = 0, warned = 0, failed = 0;
    std::string json = "{\n  \"plughost\": " + json_string(identity.version) +
                       ",\n  \"profile\": " + json_string(identity.strict ? "strict" : "contract") +
                       (identity.error.empty() ? "" : ",\n  \"error\": " + json_string(valid_utf8(identity.error))) +
                       ",\n  \"containment\": " + json_containment(identity.containment) + ",\n  \"plugins\": [";
    for (size_t i = 0; i < plugins.size(); ++i) {
        const PluginOutcome& p = plugins[i];
        json +=
            std::string(i ? "," : "") + "\n    {\"kind\": " + json_string(std::string(kind_word(p.kind))) +
            ", \"library\": " + json_string(valid_utf8(p.library)) + ", \"sha256\": " + json_string(p.sha256) +
            (p.sha256_not_taken.empty() ? std::string()
                                        : ", \"sha256_not_taken\": " + json_string(valid_utf8(p.sha256_not_taken))) +
            ", \"checks\": [";
        bool first = true;
        for (const CheckOutcome& c : p.checks) {
            (c.result == Result::Pass ? passed : c.result == Result::Warn ? warned : failed) += 1;
            if (!shown(c, identity)) {
                continue;
            }
            json += std::string(first ? "" : ",") + "\n      {\"name\": " + json_string(c.name) +
                    ", \"rule\": " + json_string(c.rule) + ", \"scope\": \"" +
                    std::string(contract::scope_word(c.scope)) + "\", \"result\": \"" +
                    std::string(result_word(c.result)) + "\", \"seconds\": " + seconds_text(c.seconds) +
                    ", \"message\": " + json_string(valid_utf8(c.message));
            if (const std::vector<std::string> not_tried = skipped_lines(c.skipped); !not_tried.empty()) {
                json += ", \"skipped\": [";
                for (size_t k = 0; k < not_tried.size(); ++k) {
                    json += (k ? ", " : "") + json_string(valid_utf8(not_tried[k]));
                }
                json += "]";
            }
            if (!c.written.empty()) {
                json += ", \"output\": " + json_string(valid_utf8(c.written));
            }
            if (c.result != Result::Pass && (!c.expected.empty() || !c.actual.empty())) {
                json += ",\n       \"expected\": " + json_calls(c.expected) +
                        ",\n       \"actual\": " + json_calls(c.actual);
            }
            json += "}";
            first = false;
        }
        json += first ? "]}" : "\n    ]}";
    }
    json += plugins.empty() ? "]" : "\n  ]";
    json += ",\n  \"passed\": " + std::to_string(passed) + ",\n  \"warned\": " + std::to_string(warned) +
            ",\n  \"failed\": " + std::to_string(failed) + "\n}\n";
    return json;
}

}  // namespace plughost
