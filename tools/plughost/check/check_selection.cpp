#include "check_selection.h"

#include <algorithm>
#include <sstream>

#include "tools/common/cli/failure.h"
#include "tools/common/cli/plugins.h"

namespace plughost {

namespace {

std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

std::vector<Subject> subjects_of(const CheckOptions& args) {
    const bool either = args.mmu || args.glyph;
    std::vector<Subject> subjects;
    if (const auto mmu = either ? args.mmu : find_plugin(args.plugins_dir, "pagewarden")) {
        subjects.push_back({PluginKind::Mmu, *mmu});
    }
    if (const auto glyph = either ? args.glyph : find_plugin(args.plugins_dir, "glyphblit")) {
        subjects.push_back({PluginKind::Glyph, *glyph});
    }
    return subjects;
}

std::vector<std::vector<CheckEntry>> selected_checks(const CheckOptions& args, const std::vector<Subject>& subjects) {
    const std::vector<std::string> only = split_names(args.only.value_or(""));
    const std::vector<std::string> skip = split_names(args.skip.value_or(""));
    if (args.only && only.empty()) {
        throw Failure("--only needs check names (see plughost check --list)");
    }
    std::vector<std::vector<CheckEntry>> selected;
    std::vector<std::string_view> known;
    for (const Subject& s : subjects) {
        std::vector<CheckEntry> keep;
        for (const CheckEntry& c : checks_of(s.kind)) {
            known.push_back(c.name);
            const auto named = [&](const std::vector<std::string>& names) {
                return std::find(names.begin(), names.end(), c.name) != names.end();
            };
            if ((only.empty() || named(only)) && !named(skip)) {
                keep.push_back(c);
            }
        }
        selected.push_back(std::move(keep));
    }
    for (const std::vector<std::string>* names : {&only, &skip}) {
        for (const std::string& name : *names) {
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                throw Failure("no check is called " + quoted(name) + " (see plughost check --list)");
            }
        }
    }
    return selected;
}

}  // namespace plughost
