#include "check_report.h"

#include "tools/plughost/cli/json_text.h"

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

std::string plugin_title(const PluginOutcome& p) {
    return std::string(p.kind == PluginKind::Mmu ? "MMU" : "glyph") + " plug-in " + p.library;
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
    // A one-line case is all on the FAIL line already.
    for (size_t i = end == 1 && !verbose ? 1 : 0; i < end && i < most; ++i) {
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

std::string junit_xml(const std::vector<PluginOutcome>& plugins) {
    size_t tests = 0, failures = 0;
    double seconds = 0;
    for (const PluginOutcome& p : plugins) {
        for (const CheckOutcome& c : p.checks) {
            ++tests;
            failures += !c.passed;
            seconds += c.seconds;
        }
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"plughost check\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds_text(seconds) + "\">\n";
    for (const PluginOutcome& p : plugins) {
        size_t failed = 0;
        double time = 0;
        for (const CheckOutcome& c : p.checks) {
            failed += !c.passed;
            time += c.seconds;
        }
        const std::string suite = "plughost." + std::string(kind_word(p.kind));
        xml += "  <testsuite name=\"" + xml_escaped(plugin_title(p)) + "\" tests=\"" + std::to_string(p.checks.size()) +
               "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\" skipped=\"0\" time=\"" +
               seconds_text(time) + "\">\n";
        for (const CheckOutcome& c : p.checks) {
            xml += "    <testcase name=\"" + xml_escaped(c.name) + "\" classname=\"" + suite + "\" time=\"" +
                   seconds_text(c.seconds) + "\"";
            if (c.passed) {
                xml += "/>\n";
                continue;
            }
            xml += ">\n      <failure message=\"" + xml_escaped(c.rule + "; " + first_difference(c.message)) +
                   "\" type=\"contract\">" + xml_escaped(c.message) + "</failure>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

std::string json_document(const std::vector<PluginOutcome>& plugins) {
    size_t passed = 0, failed = 0;
    std::string json = "{\n  \"plugins\": [";
    for (size_t i = 0; i < plugins.size(); ++i) {
        const PluginOutcome& p = plugins[i];
        json += std::string(i ? "," : "") + "\n    {\"kind\": " + json_string(std::string(kind_word(p.kind))) +
                ", \"library\": " + json_string(p.library) + ", \"checks\": [";
        for (size_t k = 0; k < p.checks.size(); ++k) {
            const CheckOutcome& c = p.checks[k];
            (c.passed ? passed : failed) += 1;
            json += std::string(k ? "," : "") + "\n      {\"name\": " + json_string(c.name) +
                    ", \"rule\": " + json_string(c.rule) + ", \"result\": \"" + (c.passed ? "pass" : "fail") +
                    "\", \"seconds\": " + seconds_text(c.seconds) + ", \"message\": " + json_string(c.message) + "}";
        }
        json += p.checks.empty() ? "]}" : "\n    ]}";
    }
    json += plugins.empty() ? "]" : "\n  ]";
    json += ",\n  \"passed\": " + std::to_string(passed) + ",\n  \"failed\": " + std::to_string(failed) + "\n}\n";
    return json;
}

}  // namespace plughost
