// plughost's command line, declared once.  Each command states its options
// (name, argument, one help line, range, default), its operands, what it
// does and its examples in one Command, and plughost's own options before a
// command are declared the same way; the parsers, --help, the usage lines,
// the man page and the bash completion are all made from those
// declarations, so none of them can say what another does not.  A lookup
// of an option no declaration names is a fault in plughost and throws.
// plughost-run declares its one list of options with the same parts.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plughost {

// What the shell may offer for an option's argument.
enum class Completion {
    None,    // anything typed: numbers, names
    File,    // a file name
    Folder,  // a folder name
    Colour,  // one of the colour names, or RRGGBB typed in
};

// The numbers a number option takes, both ends included.  --help, the man
// page and number_option's error all say it from here.
struct Range {
    uint32_t least = 0;
    uint32_t most = 0;  // 0: no range declared
    // Typed in hex, with or without 0x, as a register is written: MBASE.
    bool hex = false;

    bool declared() const { return most != 0; }
};

struct Option {
    std::string_view name;      // the main spelling, "--font" or "-o"
    std::string_view argument;  // "FILE", or empty for a flag
    std::string_view help;      // one sentence; --help wraps it
    // Given when the option is not: the parser supplies it as the value.
    std::string_view default_value = {};
    // Or, where no one value stands for the default, what happens instead;
    // it is only shown.
    std::string_view default_note = {};
    std::string_view alias = {};  // a second spelling: "--output" for "-o"
    Range range = {};
    Completion completion = Completion::None;
    bool required = false;
    bool hidden = false;  // plughost's own use (check's child processes): no help, no completion
    // Given on its own, not before a command: "plughost --version" is a
    // usage line of its own.
    bool alone = false;
    // May be given more than once: Args::values_of gives every value, in
    // order; Args::value the last.
    bool repeatable = false;

    bool takes_value() const { return !argument.empty(); }
};

// Options shared by several commands, joined into one command's list.
template <size_t N, size_t M>
constexpr std::array<Option, N + M> joined(const std::array<Option, N>& first, const std::array<Option, M>& then) {
    std::array<Option, N + M> all{};
    for (size_t i = 0; i < N; ++i) {
        all[i] = first[i];
    }
    for (size_t i = 0; i < M; ++i) {
        all[N + i] = then[i];
    }
    return all;
}

struct Example {
    std::string_view command;  // a whole command line, "plughost render hi"
    std::string_view what;     // what it does, one sentence
};

struct Args;

struct Command {
    std::string_view name;
    std::string_view summary;   // one line for plughost --help
    std::string_view operands;  // the synopsis after the options: "[TEXT | -]", "VADDR..."
    // Paragraphs separated by a blank line; --help wraps them, the man page
    // lets the formatter fill them.
    std::string_view description;
    std::span<const Option> options;
    std::span<const Example> examples;
    Completion operand_completion = Completion::None;
    int (*run)(const Args& args) = nullptr;
};

// The options every subcommand takes, after its own: --plugins DIR, --help.
std::span<const Option> common_options();

// plughost's own options, before any command: --plugins DIR, --version,
// --help, and the build's hidden ones.
std::span<const Option> top_level_options();

// What came before the command: the top-level options given, by main
// name, and the words from the command on.  Parsing stops at the first
// word that is not a declared top-level option.
struct TopLevelArgs {
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> flags;
    std::span<char* const> rest;

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
};

// Throws Failure for a value option given without its value and for a flag
// given one; an unknown option is left for the caller, which knows the
// commands, to name (unknown_option).
TopLevelArgs parse_top_level(std::span<char* const> argv);

// The usage lines of plughost itself, after "plughost ": the one with the
// command ("[--plugins DIR] COMMAND [OPTIONS]"), then one for each option
// given alone ("--version").
std::vector<std::string> top_level_synopses();

struct Args {
    std::string command;
    std::map<std::string, std::string, std::less<>> values;  // given, by the option's main name
    std::vector<std::string> flags;                          // flags given, by main name, in order
    std::vector<std::string> positionals;
    std::optional<std::string> plugins_dir;
    // How the user started plughost, for command lines it prints: the
    // path it was started by, or its plain name when PATH found it.
    std::string program = "plughost";
    bool help = false;
    std::span<const Option> options;
    // Options declared for every command and parsed with these; plughost's
    // common_options(), none for a program with one list of its own.
    std::span<const Option> shared;
    // Every value of a repeatable option, by main name.
    std::map<std::string, std::vector<std::string>, std::less<>> repeated;

    // Whether the option was given on the command line.  Either spelling
    // of a declared option (the command's or a common one) will do; any
    // other name throws std::logic_error, so that a misspelt lookup fails
    // every test that reaches it instead of reading as "not given".
    bool has(std::string_view name) const;
    // The value given, else the declared default value, else nothing;
    // throws as has() does.
    std::optional<std::string> value(std::string_view name) const;
    // Every value given of a repeatable option, in order; none when it is
    // not given.  Throws as has() does.
    std::vector<std::string> values_of(std::string_view name) const;
};

// A command line's words against the options declared in options and
// shared: "--name VALUE" or "--name=VALUE", flags, the rest positionals
// ("-" is one, and "--" ends the options).  Throws Failure naming the
// offending word: an unknown option (any word that starts with - and is
// not declared) with the nearest declared ones, a missing value, a flag given a value,
// an option not declared repeatable given twice; see ends each line that
// says where to look ("(see plughost-run --help)").  Required options are
// for the caller to hold to.
Args parse_options(std::span<const Option> options, std::span<const Option> shared, std::span<char* const> argv,
                   const std::string& see);

// The names a mistyped one was most likely meant as, as git suggests them:
// those the fewest slips away (a letter added, dropped, changed, or two
// swapped; the dashes and case left out of it), where a name of three or
// four letters may take one slip, a longer one two, and one of one or two
// letters none but its two letters swapped; failing those, the names it
// begins, when it has three letters or more (--max for --max-instructions).  Several when tied, in
// the order given; none for a word like none of them.
std::vector<std::string_view> nearest_names(std::string_view typed, std::span<const std::string_view> names);

// Every spelling of the options not hidden, in order: "--font", "-o",
// "--output".
std::vector<std::string_view> option_spellings(std::span<const Option> options);

// "; did you mean --json?", "; did you mean check or walk?", or nothing.
std::string did_you_mean(std::string_view typed, std::span<const std::string_view> names);

// "unknown option '--jsn'; did you mean --json?", the nearest of the
// declared spellings (not the hidden ones) suggested, or, when none is
// near, see: " (see plughost check --help)".
std::string unknown_option(std::string_view typed, std::span<const Option> options, std::span<const Option> shared,
                           const std::string& see);

// Throws Failure naming the offending argument: an unknown option, a
// missing value, an option given twice, a required option left out (unless
// --help was asked for).  plugins_dir is what was given before the
// subcommand, if anything.
Args parse_args(const Command& command, std::span<char* const> argv, std::optional<std::string> plugins_dir);

// The option's value as a 32-bit number (decimal, or hex with 0x; hex with
// or without where its range says hex) within its declared range, if it
// has one; a Failure naming the option when it is not one, with the value
// as typed and the range in the option's notation: "--mbase '0x255' is out
// of range (0x00 to 0xff)".  The option must have a value, given or by default.
uint32_t number_option(const Args& args, std::string_view option);
// The same for one text given to the option, a repeatable one's value or a
// part of one.
uint32_t number_option(const Args& args, std::string_view option, const std::string& text);

// An option's help as --help and the man page give it: the sentence, its
// range, its default: "enlarge every pixel to N x N, 1 to 8 (default: 1)".
std::string option_help(const Option& option);

// "--name ARG" or "-o, --output ARG", as --help and the man page show it.
std::string option_label(const Option& option);

// The synopsis after "plughost": "render [--font FILE] ... [TEXT | -]".
std::string synopsis(const Command& command);

// The whole of "plughost COMMAND --help": usage, description, options
// (the command's, then the common ones), examples.
void print_help(std::ostream& out, const Command& command);

// Options one a line, the label and then the help with its default.
void print_options(std::ostream& out, std::span<const Option* const> options);

// Each example's command line, and under it what it does.
void print_examples(std::ostream& out, std::span<const Example> examples);

// The colour names a COLOUR takes, "black, red, ...", from the one table.
std::string colour_name_list();

// Text filled into lines of at most width characters, each after indent
// spaces; a word longer than a line stands alone on it.
std::string wrapped(std::string_view text, size_t indent, size_t width);

}  // namespace plughost
