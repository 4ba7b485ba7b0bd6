#include "containment.h"

namespace plughost {

namespace {

std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::string containment_line(const ContainmentPart& part) {
    if (part.missing.empty()) {
        return "held " + one_line(part.name) + "\n";
    }
    return "missing " + one_line(part.name) + "\t" + one_line(part.missing) + "\n";
}

std::vector<ContainmentPart> parse_containment(std::string_view lines) {
    std::vector<ContainmentPart> parts;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (line.starts_with("held ") && line.size() > 5) {
            parts.push_back({std::string(line.substr(5)), {}});
        } else if (line.starts_with("missing ")) {
            const std::string_view rest = line.substr(8);
            const size_t tab = rest.find('\t');
            if (tab != 0 && tab != std::string_view::npos && tab + 1 < rest.size()) {
                parts.push_back({std::string(rest.substr(0, tab)), std::string(rest.substr(tab + 1))});
            }
        }
    }
    return parts;
}

void merge_containment(std::vector<ContainmentPart>& run, const std::vector<ContainmentPart>& child) {
    for (const ContainmentPart& part : child) {
        ContainmentPart* known = nullptr;
        for (ContainmentPart& r : run) {
            if (r.name == part.name) {
                known = &r;
            }
        }
        if (!known) {
            run.push_back(part);
        } else if (known->missing.empty()) {
            known->missing = part.missing;
        }
    }
}

std::string containment_text(const std::vector<ContainmentPart>& parts) {
    std::string held, missing;
    for (const ContainmentPart& p : parts) {
        if (p.missing.empty()) {
            held += (held.empty() ? "" : ", ") + p.name;
        } else {
            missing += (missing.empty() ? "without " : ", without ") + p.name + " (" + p.missing + ")";
        }
    }
    if (held.empty() && missing.empty()) {
        return "none";
    }
    return held + (held.empty() || missing.empty() ? "" : "; ") + missing;
}

}  // namespace plughost
