#include "cli.h"

#include <algorithm>
#include <array>

#include "failure.h"
#include "tools/plughost/readers/number.h"

namespace plughost {

namespace {

constexpr std::array kCommonOptions{
    Option{.name = "--plugins",
           .argument = "DIR",
           .help = "load the plug-ins from DIR",
           .default_note = "where an install puts them, " PLUGHOST_INSTALLED_PLUGIN_DIR
                           " from plughost's own folder; then the build's plug-in folder; then plughost's own folder",
           .completion = Completion::Folder},
    Option{.name = "-h", .argument = {}, .help = "show this help", .alias = "--help"},
};

constexpr std::array kTopLevelOptions{
    kCommonOptions[0],
    Option{.name = "--version", .argument = {}, .help = "print plughost's version"},
    kCommonOptions[1],
};

constexpr size_t kWidth = 79;

const Option* find_option(std::span<const Option> options, std::string_view name) {
    const auto known = std::find_if(options.begin(), options.end(),
                                    [&](const Option& o) { return o.name == name || o.alias == name; });
    return known == options.end() ? nullptr : &*known;
}

}  // namespace

void print_options(std::ostream& out, std::span<const Option* const> shown) {
    size_t column = 0;
    for (const Option* o : shown) {
        column = std::max(column, option_label(*o).size());
    }
    column = std::min<size_t>(column, 18) + 4;
    for (const Option* o : shown) {
        std::string text(o->help);
        if (!o->default_value.empty() || !o->default_note.empty()) {
            text += " (default: " + std::string(o->default_value.empty() ? o->default_note : o->default_value) + ")";
        }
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

bool Args::has(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end() || values.find(name) != values.end();
}

std::optional<std::string> Args::value(std::string_view name) const {
    if (const auto it = values.find(name); it != values.end()) {
        return it->second;
    }
    if (const Option* o = find_option(options, name); o && !o->default_value.empty()) {
        return std::string(o->default_value);
    }
    return std::nullopt;
}

Args parse_args(const Command& command, std::span<char* const> argv, std::optional<std::string> plugins_dir) {
    Args args;
    args.command = std::string(command.name);
    args.options = command.options;
    args.plugins_dir = std::move(plugins_dir);
    const std::string see = " (see plughost " + args.command + " --help)";
    bool options_done = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            args.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inline_value;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        if (name == "--plugins") {
            if (!inline_value && i + 1 >= argv.size()) {
                throw Failure("--plugins needs a folder" + see);
            }
            args.plugins_dir = inline_value ? *inline_value : std::string(argv[++i]);
            continue;
        }
        const Option* known = find_option(command.options, name);
        if (!known) {
            throw Failure("unknown option " + quoted(name) + see);
        }
        const std::string key(known->name);
        if (!known->takes_value()) {
            if (inline_value) {
                throw Failure(key + " takes no value" + see);
            }
            args.flags.push_back(key);
            continue;
        }
        if (args.values.count(key)) {
            throw Failure(key + " is given twice");
        }
        if (!inline_value && i + 1 >= argv.size()) {
            throw Failure(key + " needs a value" + see);
        }
        args.values[key] = inline_value ? *inline_value : std::string(argv[++i]);
    }
    if (!args.help) {
        for (const Option& o : command.options) {
            if (o.required && !args.has(o.name)) {
                throw Failure(std::string(o.name) + " " + std::string(o.argument) + " is required" + see);
            }
        }
    }
    return args;
}

uint32_t number_option(const Args& args, std::string_view option) {
    return reading(option, [&] { return readers::parse_u32(*args.value(option)); });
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
