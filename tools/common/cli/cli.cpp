#include "cli.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "failure.h"
#include "tools/common/readers/number.h"

namespace plughost {

namespace {

constexpr auto kCommonOptions = options_of<CommandLine>(std::array{
    Option{.name = "--plugins",
           .argument = "DIR",
           .help = "load the plug-ins from DIR",
           .default_note = "where an install puts them, " PLUGHOST_INSTALLED_PLUGIN_DIR
                           " from plughost's own folder; then where a build puts them, " PLUGHOST_BUILD_PLUGIN_DIR
                           " from it; then plughost's own folder",
           .completion = Completion::Folder,
           // Given after the command too, where it stands over the one before.
           .repeatable = true,
           .into = member<&CommandLine::plugins_dir>},
    Option{
        .name = "-h", .argument = {}, .help = "show this help", .alias = "--help", .into = member<&CommandLine::help>},
});

constexpr auto kTopLevelOptions = options_of<TopLevel>(std::array{
    kCommonOptions[0],
    Option{.name = "--version",
           .argument = {},
           .help = "print plughost's version",
           .alone = true,
           .into = member<&TopLevel::version>},
    kCommonOptions[1],
    // The build's own use: the man page and the bash completion, written
    // from these declarations.
    Option{.name = "--generate-man-page",
           .argument = "FILE",
           .help = "write plughost(1) to FILE",
           .hidden = true,
           .alone = true,
           .into = member<&TopLevel::man_page>},
    Option{.name = "--generate-bash-completion",
           .argument = "FILE",
           .help = "write the bash completion to FILE",
           .hidden = true,
           .alone = true,
           .into = member<&TopLevel::bash_completion>},
});

constexpr size_t kWidth = 79;

const Option* find_option(std::span<const Option> options, std::string_view name) {
    const auto known = std::find_if(options.begin(), options.end(),
                                    [&](const Option& o) { return o.name == name || o.alias == name; });
    return known == options.end() ? nullptr : &*known;
}

std::string range_text(const Range& range) { return readers::range_text(range.least, range.most, range.hex); }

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

void print_options(std::ostream& out, std::span<const Option* const> shown) {
    size_t column = 0;
    for (const Option* o : shown) {
        column = std::max(column, option_label(*o).size());
    }
    column = std::min<size_t>(column, 18) + 4;
    for (const Option* o : shown) {
        const std::string text = option_help(*o);
        std::string label = "  " + option_label(*o);
        const std::string body = wrapped(text, column, kWidth);
        if (label.size() + 2 > column) {
            out << label << "\n" << body;
            continue;
        }
        label.resize(column, ' ');
        out << label << body.substr(column);
    }
}

void print_examples(std::ostream& out, std::span<const Example> examples) {
    for (const Example& e : examples) {
        out << "  " << e.command << "\n" << wrapped(e.what, 6, kWidth);
    }
}

std::string colour_name_list() {
    std::string list;
    for (const readers::NamedColour& c : readers::kColourNames) {
        list += (list.empty() ? "" : ", ") + std::string(c.name);
    }
    return list;
}

std::span<const Option> common_options() { return kCommonOptions; }

std::span<const Option> top_level_options() { return kTopLevelOptions; }

std::string option_help(const Option& option) {
    std::string text(option.help);
    if (option.range.declared()) {
        text += ", " + range_text(option.range);
    }
    if (!option.default_value.empty() || !option.default_note.empty()) {
        text += " (default: " + std::string(option.default_value.empty() ? option.default_note : option.default_value) +
                ")";
    }
    return text;
}

// Where an option's value goes: into its member, checked to be one of
// into's struct, since a Command's table and its run_parsed struct are
// paired by hand.
void store(const Option& o, CommandLine& into, const OptionsType* type, const std::string& text) {
    if (o.into.store == nullptr || !options_fit(o.into.owner, type)) {
        throw std::logic_error("plughost declares the option " + quoted(o.name) +
                               " bound to no member of the struct it parses into");
    }
    o.into.store(into, o, text);
}

TopLevel parse_top_level(std::span<char* const> argv) {
    TopLevel args;
    const OptionsType* type = &kOptionsType<TopLevel>;
    size_t i = 0;
    for (; i < argv.size(); ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const std::string name = arg.rfind("--", 0) == 0 && eq != std::string::npos ? arg.substr(0, eq) : arg;
        const Option* known = find_option(kTopLevelOptions, name);
        if (known == nullptr) {
            // The command, or an unknown option for the caller to name.
            break;
        }
        const std::string key(known->name);
        if (name != arg && !known->takes_value()) {
            throw Failure("plughost: " + name + " takes no value (see plughost --help)");
        }
        if (!known->takes_value()) {
            store(*known, args, type, {});
            continue;
        }
        if (name != arg) {
            store(*known, args, type, arg.substr(eq + 1));
            continue;
        }
        if (i + 1 >= argv.size()) {
            throw Failure("plughost: " + key + " needs " + (key == kCommonOptions[0].name ? "a folder" : "a value") +
                          " (see plughost --help)");
        }
        store(*known, args, type, argv[++i]);
    }
    args.rest = argv.subspan(i);
    return args;
}

std::vector<std::string> top_level_synopses() {
    std::string with_command;
    std::vector<std::string> lines(1);
    for (const Option& o : kTopLevelOptions) {
        if (o.hidden) {
            continue;
        }
        const std::string spelled = std::string(o.name) + (o.takes_value() ? " " + std::string(o.argument) : "");
        if (o.alone) {
            lines.push_back(spelled);
        } else if (o.takes_value()) {
            // A flag such as --help that is not alone is not one of the
            // synopsis's words: every command takes it too.
            with_command += "[" + spelled + "] ";
        }
    }
    lines[0] = with_command + "COMMAND [OPTIONS]";
    return lines;
}

void parse_options(std::span<const Option> options, std::span<const Option> shared, std::span<char* const> argv,
                   const std::string& see, CommandLine& into, const OptionsType* type) {
    // Held until every word is known: --help anywhere stands over a value
    // that would not be taken.
    std::vector<std::pair<const Option*, std::string>> values;
    std::vector<const Option*> given;
    bool options_done = false;
    bool ends_run = false;  // --help, or a flag given alone such as --version
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            into.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inline_value;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        const Option* known = find_option(options, name);
        known = known ? known : find_option(shared, name);
        if (!known) {
            throw Failure(unknown_option(name, options, shared, see));
        }
        // Named in a message as it was typed.
        if (!known->takes_value()) {
            if (inline_value) {
                throw Failure(name + " takes no value" + see);
            }
            store(*known, into, type, {});
            given.push_back(known);
            ends_run = ends_run || known->alone;
            continue;
        }
        if (std::find(given.begin(), given.end(), known) != given.end() && !known->repeatable) {
            throw Failure(name + " is given twice");
        }
        if (!inline_value && i + 1 >= argv.size()) {
            throw Failure(name + " needs " + (known->completion == Completion::Folder ? "a folder" : "a value") + see);
        }
        values.emplace_back(known, inline_value ? *inline_value : std::string(argv[++i]));
        given.push_back(known);
    }
    if (into.help || ends_run) {
        return;
    }
    for (const Option& o : options) {
        if (o.required && std::find(given.begin(), given.end(), &o) == given.end()) {
            throw Failure(std::string(o.name) + " " + std::string(o.argument) + " is required" + see);
        }
    }
    for (const auto& [option, text] : values) {
        store(*option, into, type, text);
    }
    for (const std::span<const Option> list : {options, shared}) {
        for (const Option& o : list) {
            if (!o.default_value.empty() && std::find(given.begin(), given.end(), &o) == given.end()) {
                store(o, into, type, std::string(o.default_value));
            }
        }
    }
}

void parse_command(const Invocation& call, CommandLine& into, const OptionsType* type) {
    const Command& command = call.command;
    const std::string see = " (see plughost " + std::string(command.name) + " --help)";
    into.command = std::string(command.name);
    // A program started by a path is named by that path in the command
    // lines a command prints; one found on PATH by its plain name.
    if (call.program != nullptr && std::string_view(call.program).find('/') != std::string_view::npos) {
        into.program = call.program;
    }
    // --plugins after the command stands over one before it.
    into.plugins_dir = call.plugins_dir;
    parse_options(command.options, common_options(), call.words, see, into, type);
}

int print_command_help(const Command& command) {
    print_help(std::cout, command);
    return kExitOk;
}

uint32_t number_value(const Option& o, const std::string& text) {
    const Range range = o.range;
    const readers::Notation notation = range.hex ? readers::Notation::Hex : readers::Notation::DecimalOrHex;
    return reading(o.name, [&] {
        return readers::parse_u32(text, range.declared() ? range.most : UINT32_MAX, range.least, notation);
    });
}

void store_value(bool& into, const Option&, const std::string&) { into = true; }
void store_value(std::string& into, const Option&, const std::string& text) { into = text; }
void store_value(std::optional<std::string>& into, const Option&, const std::string& text) { into = text; }
void store_value(uint32_t& into, const Option& option, const std::string& text) { into = number_value(option, text); }
void store_value(std::optional<uint32_t>& into, const Option& option, const std::string& text) {
    into = number_value(option, text);
}
void store_value(std::vector<std::string>& into, const Option&, const std::string& text) { into.push_back(text); }
void store_value(std::vector<uint32_t>& into, const Option& option, const std::string& text) {
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        into.push_back(number_value(option, text.substr(start, comma - start)));
        if (comma == std::string::npos) {
            return;
        }
        start = comma + 1;
    }
}

std::string option_label(const Option& option) {
    // The short spelling first: "-o, --output F", "-v, --verbose".
    std::string_view first = option.name, second = option.alias;
    if (!second.empty() && second.size() < first.size()) {
        std::swap(first, second);
    }
    std::string label(first);
    if (!second.empty()) {
        label += ", " + std::string(second);
    }
    if (option.takes_value()) {
        label += " " + std::string(option.argument);
    }
    return label;
}

std::string synopsis(const Command& command) {
    std::string line(command.name);
    for (const Option& o : command.options) {
        if (o.hidden) {
            continue;
        }
        const std::string spelled = std::string(o.name) + (o.takes_value() ? " " + std::string(o.argument) : "");
        line += o.required ? " " + spelled : " [" + spelled + "]";
    }
    if (!command.operands.empty()) {
        line += " " + std::string(command.operands);
    }
    return line;
}

std::string wrapped(std::string_view text, size_t indent, size_t width) {
    std::string out, line;
    const auto flush = [&] {
        if (!line.empty()) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
    };
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const std::string_view word = text.substr(at, space == std::string_view::npos ? text.npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty()) {
            continue;
        }
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            flush();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    flush();
    return out;
}

void print_help(std::ostream& out, const Command& command) {
    // The usage line wraps under its first option, as the words allow.
    const std::string usage = synopsis(command);
    const size_t hang = std::string_view("usage: plughost ").size() + command.name.size() + 1;
    const std::string rest = usage.substr(command.name.size() + 1);
    const std::string lines = wrapped(rest, hang, kWidth);
    out << "usage: plughost " << command.name << " " << lines.substr(hang);

    for (size_t at = 0; at < command.description.size();) {
        const size_t end = std::min(command.description.find("\n\n", at), command.description.size());
        out << "\n" << wrapped(command.description.substr(at, end - at), 0, kWidth);
        at = end + 2;
    }

    std::vector<const Option*> shown;
    for (const std::span<const Option> list : {command.options, common_options()}) {
        for (const Option& o : list) {
            if (!o.hidden) {
                shown.push_back(&o);
            }
        }
    }
    out << "\noptions:\n";
    print_options(out, shown);
    if (std::any_of(shown.begin(), shown.end(), [](const Option* o) { return o->completion == Completion::Colour; })) {
        out << "\ncolour names:\n" << wrapped(colour_name_list(), 2, kWidth);
    }
    if (!command.examples.empty()) {
        out << "\nexamples:\n";
        print_examples(out, command.examples);
    }
}

}  // namespace plughost
