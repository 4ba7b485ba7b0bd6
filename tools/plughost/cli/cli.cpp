#include "cli.h"

#include <algorithm>

#include "failure.h"
#include "tools/plughost/readers/number.h"

namespace plughost {

bool Args::has(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end() || values.find(name) != values.end();
}

std::optional<std::string> Args::value(std::string_view name) const {
    const auto it = values.find(name);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

Args parse_args(std::string_view command, std::span<const OptionSpec> options, std::span<char* const> argv,
                std::optional<std::string> plugins_dir) {
    Args args;
    args.command = std::string(command);
    args.plugins_dir = std::move(plugins_dir);
    const std::string see = " (see plughost " + std::string(command) + " --help)";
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
        const auto known = std::find_if(options.begin(), options.end(),
                                        [&](const OptionSpec& o) { return o.name == name || o.alias == name; });
        if (known == options.end()) {
            throw Failure("unknown option " + quoted(name) + see);
        }
        const std::string key(known->name);
        if (!known->takes_value) {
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
    return args;
}

uint32_t number_option(const Args& args, std::string_view option) {
    return reading(option, [&] { return readers::parse_u32(*args.value(option)); });
}

}  // namespace plughost
