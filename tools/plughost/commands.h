// The subcommands: each parses its own arguments and returns the exit
// status; bad input is thrown as Failure.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace plughost {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(std::span<char* const> argv, const std::optional<std::string>& plugins_dir);
};

int run_demo(std::span<char* const> argv, const std::optional<std::string>& plugins_dir);
int run_render(std::span<char* const> argv, const std::optional<std::string>& plugins_dir);
int run_map(std::span<char* const> argv, const std::optional<std::string>& plugins_dir);
int run_walk(std::span<char* const> argv, const std::optional<std::string>& plugins_dir);
int run_check(std::span<char* const> argv, const std::optional<std::string>& plugins_dir);

// Where the default console font is; the set-up installs it.
inline constexpr const char* kDefaultFont = PLUGHOST_DEFAULT_FONT;

// The help text every subcommand appends: the options they all take.
inline constexpr const char* kCommonHelp =
    "  --plugins DIR    load the plug-ins from DIR (default: where an install\n"
    "                   puts them, ../lib beside plughost's bin folder on Linux\n"
    "                   or plughost's own folder on Windows; then the build's\n"
    "                   plug-in folder; then the folder of plughost itself)\n"
    "  -h, --help       show this help\n";

}  // namespace plughost
