#include "testkit/tool_manual.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace testkit {

std::set<std::string> help_options(const std::string& help) {
    std::set<std::string> names;
    const size_t at = help.find("\noptions:\n");
    if (at == std::string::npos) {
        return names;
    }
    const std::string list = help.substr(at, help.find("\n\n", at + 1) - at);
    const std::regex label("\n  (-[-a-z]+)(, (--[-a-z]+))?");
    for (std::sregex_iterator m(list.begin(), list.end(), label), end; m != end; ++m) {
        names.insert((*m)[1]);
        if ((*m)[3].matched) {
            names.insert((*m)[3]);
        }
    }
    return names;
}

std::string changelog_date(const std::string& changelog) {
    std::istringstream lines(changelog);
    const std::regex trailer("^ -- .*>  [A-Z][a-z]{2}, ([0-9]{1,2}) ([A-Z][a-z]{2}) ([0-9]{4}) ");
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, trailer)) {
            char date[64];
            std::snprintf(date, sizeof date, "%s-%02zu-%02d", m[3].str().c_str(), months.find(m[2].str()) / 3 + 1,
                          std::stoi(m[1].str()));
            return date;
        }
    }
    return "(no date in the changelog)";
}

Completions bash_completions(const std::filesystem::path& completion_file, const std::string& command,
                             const std::vector<std::string>& words, const std::filesystem::path& cwd,
                             const std::filesystem::path& script_file) {
    Completions result;
    result.script = "source '" + completion_file.string() + "'\nCOMP_WORDS=(" + command;
    for (const std::string& w : words) {
        result.script += " '" + w + "'";
    }
    // The function is the one the file registers, so that a file which
    // defines it but never hands it to `complete` fails here too.
    result.script += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\n$(complete -p " + command +
                     " | sed -E 's/.* -F ([^ ]+) .*/\\1/')\n"
                     "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    {
        std::ofstream file(script_file);
        if (!(file << result.script)) {
            return result;
        }
    }
    const std::string shell = "cd '" + cwd.string() + "' && bash '" + script_file.string() + "'";
    std::FILE* pipe = popen(shell.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), pipe)) {
        std::string word(line.data());
        if (!word.empty() && word.back() == '\n') {
            word.pop_back();
        }
        if (!word.empty()) {
            result.offered.insert(word);
        }
    }
    result.ran = pclose(pipe) == 0;
    return result;
}

}  // namespace testkit
