// The command line read into each command's options struct: the options
// every command and plughost itself take, the parser, and the stores that
// put a value into its member (--help's text is help_text.cpp's, "did you
// mean" nearest_names.cpp's).
#include "cli.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

const Option* find_option(std::span<const Option> options, std::string_view name) {
    const auto known = std::find_if(options.begin(), options.end(),
                                    [&](const Option& o) { return o.name == name || o.alias == name; });
    return known == options.end() ? nullptr : &*known;
}

}  // namespace

std::span<const Option> common_options() { return kCommonOptions; }

std::span<const Option> top_level_options() { return kTopLevelOptions; }

// Where an option's value goes: into its member, checked to be one of
// into's struct, since a Command's table and its run_parsed struct are
// paired by hand.
void store(const Option& o, CommandLine& into, const OptionsType* type, const std::string& text) {
    if (!o.into.bound || !options_fit(o.into.owner, type)) {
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

}  // namespace plughost
