// "Did you mean": the declared names a mistyped one was most likely meant
// as, for the parser's "unknown option" and main()'s unknown command.
#include <algorithm>
#include <string>
#include <vector>

#include "cli.h"
#include "failure.h"

namespace plughost {

namespace {

// The name without the dashes before it, in lower case: "--JSON" and "-json"
// are "json", one typing slip from --json, not two.
std::string name_core(std::string_view name) {
    while (!name.empty() && name.front() == '-') {
        name.remove_prefix(1);
    }
    std::string core(name);
    for (char& c : core) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return core;
}

// The edits that turn a into b, each an insertion, a deletion, a change or
// two neighbours swapped (optimal string alignment, Damerau's distance
// as spell checkers use it).
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string_view> option_spellings(std::span<const Option> options) {
    std::vector<std::string_view> names;
    for (const Option& o : options) {
        if (o.hidden) {
            continue;
        }
        for (const std::string_view s : {o.name, o.alias}) {
            if (!s.empty()) {
                names.push_back(s);
            }
        }
    }
    return names;
}

std::vector<std::string_view> nearest_names(std::string_view typed, std::span<const std::string_view> names) {
    // Past 64 characters a word is not a slip of a name this short, and the
    // table stays small whatever is typed.
    std::vector<std::string_view> found;
    if (typed.size() > 64) {
        return found;
    }
    const std::string want = name_core(typed);
    size_t best = SIZE_MAX;
    for (const std::string_view name : names) {
        const std::string core = name_core(name);
        // As many slips as a name of its length can take and still be
        // recognised: in one or two letters none but its two letters
        // swapped (-j, -o: any letter is one change away), one up to four
        // letters, two beyond.
        const bool swapped = core.size() == 2 && want.size() == 2 && want[0] == core[1] && want[1] == core[0];
        const size_t allowed = core.size() <= 2 ? (swapped ? 1 : 0) : core.size() <= 4 ? 1 : 2;
        const size_t distance = edit_distance(want, core);
        if (name == typed || distance > allowed || distance > best) {
            continue;
        }
        if (distance < best) {
            best = distance;
            found.clear();
        }
        if (std::find(found.begin(), found.end(), name) == found.end()) {
            found.push_back(name);
        }
    }
    if (found.empty() && want.size() >= 3) {
        // The start of a longer name: --max for --max-instructions.
        for (const std::string_view name : names) {
            if (name_core(name).rfind(want, 0) == 0 && name != typed &&
                std::find(found.begin(), found.end(), name) == found.end()) {
                found.push_back(name);
            }
        }
    }
    return found;
}

std::string did_you_mean(std::string_view typed, std::span<const std::string_view> names) {
    const std::vector<std::string_view> found = nearest_names(typed, names);
    if (found.empty()) {
        return {};
    }
    std::string text = "; did you mean ";
    for (size_t i = 0; i < found.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + std::string(found[i]);
    }
    return text + "?";
}

std::string unknown_option(std::string_view typed, std::span<const Option> options, std::span<const Option> shared,
                           const std::string& see) {
    std::vector<std::string_view> names = option_spellings(options);
    const std::vector<std::string_view> more = option_spellings(shared);
    names.insert(names.end(), more.begin(), more.end());
    const std::string suggestion = did_you_mean(typed, names);
    return "unknown option " + quoted(typed) + (suggestion.empty() ? see : suggestion);
}

}  // namespace plughost
