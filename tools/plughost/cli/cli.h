// The command line of one subcommand: options with or without a value
// (--name VALUE or --name=VALUE), positionals, and the options every
// subcommand takes (--plugins DIR, --help).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plughost {

struct OptionSpec {
    std::string_view name;  // "--font", "-o"
    bool takes_value = false;
    std::string_view alias = {};  // a second spelling: "--output" for "-o"
};

struct Args {
    std::string command;
    std::map<std::string, std::string, std::less<>> values;  // by the option's main name
    std::vector<std::string> flags;                          // flags given, by main name, in order
    std::vector<std::string> positionals;
    std::optional<std::string> plugins_dir;
    bool help = false;

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
};

// Throws Failure naming the offending argument.
// plugins_dir is what was given before the subcommand, if anything.
Args parse_args(std::string_view command, std::span<const OptionSpec> options, std::span<char* const> argv,
                std::optional<std::string> plugins_dir);

// The option's value as a 32-bit number (decimal, or hex with 0x); a
// Failure naming the option when it is not one.  The option must be given.
uint32_t number_option(const Args& args, std::string_view option);

}  // namespace plughost
