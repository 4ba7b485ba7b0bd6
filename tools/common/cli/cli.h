// plughost's command line, declared once.  Each command states its options
// (name, argument, one help line, range, default), its operands, what it
// does and its examples in one Command, and plughost's own options before a
// command are declared the same way; the parsers, --help, the usage lines,
// the man page and the bash completion are all made from those
// declarations, so none of them can say what another does not.  Each
// option is bound to a member of its command's options struct, which the
// parser fills: code reads options.json, never an option by its name, so a
// misspelt option fails to compile.  plughost-run declares its one list of
// options with the same parts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
// page and number_value's error all say it from here.
struct Range {
    uint32_t least = 0;
    uint32_t most = 0;  // 0: no range declared
    // Typed in hex, with or without 0x, as a register is written: MBASE.
    bool hex = false;

    bool declared() const { return most != 0; }
};

struct Option;

// What the parser fills whatever the command: each command's options
// struct derives from it and adds a member for each of its own options.
struct CommandLine {
    std::string command;
    // How the user started plughost, for command lines it prints: the
    // path it was started by, or its plain name when PATH found it.
    std::string program = "plughost";
    // --plugins, before the command or after it, where it stands over the
    // one before.
    std::optional<std::string> plugins_dir;
    bool help = false;
    std::vector<std::string> positionals;
};

// Stores an option's value (a flag's is empty) into the member it is bound
// to: a bool is set, a text kept, a number read within the option's range,
// a repeatable option's values appended; a number list takes several
// joined with commas in each value.  Throws Failure for a number that is
// not one.
void store_value(bool& into, const Option& option, const std::string& text);
void store_value(std::string& into, const Option& option, const std::string& text);
void store_value(std::optional<std::string>& into, const Option& option, const std::string& text);
void store_value(uint32_t& into, const Option& option, const std::string& text);
void store_value(std::optional<uint32_t>& into, const Option& option, const std::string& text);
void store_value(std::vector<std::string>& into, const Option& option, const std::string& text);
void store_value(std::vector<uint32_t>& into, const Option& option, const std::string& text);

// One per options struct: what a Binding names as its owner, and the
// struct of options it extends (CommandLine when it names no Base; a
// struct that extends another's shared options says so with
// "using Base = ImageArgs;").
struct OptionsType {
    std::string_view name;  // the struct's, as the compiler spells it
    const OptionsType* base;
    bool root = false;  // CommandLine's, which extends none
};

// A name no two types share, read at compile time.
template <typename T>
consteval std::string_view options_type_name() {
    return __PRETTY_FUNCTION__;
}

// The struct T extends: its Base, or CommandLine.
template <typename T>
struct OptionsBaseOf {
    static_assert(std::is_base_of_v<CommandLine, T>, "an options struct derives from CommandLine");
    using type = CommandLine;
};

template <typename T>
requires requires { typename T::Base; }
struct OptionsBaseOf<T> {
    static_assert(std::is_base_of_v<typename T::Base, T>, "an options struct's Base is one it derives from");
    using type = typename T::Base;
};

template <typename T>
inline constexpr OptionsType kOptionsType{options_type_name<T>(), &kOptionsType<typename OptionsBaseOf<T>::type>};

template <>
inline constexpr OptionsType kOptionsType<CommandLine>{options_type_name<CommandLine>(), nullptr, true};

// Whether a member of owner's struct is one of type's: its own or a base's.
// Types are told apart by name, not address: GCC under
// -fsanitize=undefined cannot compare addresses in a constant expression.
constexpr bool options_fit(const OptionsType* owner, const OptionsType* type) {
    for (;; type = type->base) {
        if (type->name == owner->name) {
            return true;
        }
        if (type->root) {
            return false;
        }
    }
}

template <typename Owner, typename Value>
Owner owner_of(Value Owner::*);

// An option's member: which struct it is in, and how its value is stored.
struct Binding {
    bool bound = false;  // set by member<>; an option left unbound is refused
    const OptionsType* owner = nullptr;
    void (*store)(CommandLine& into, const Option& option, const std::string& text) = nullptr;
};

template <auto Member>
void store_member(CommandLine& into, const Option& option, const std::string& text) {
    using Owner = decltype(owner_of(Member));
    store_value(static_cast<Owner&>(into).*Member, option, text);
}

// .into = member<&WalkOptions::json>: the option fills that member.
template <auto Member>
inline constexpr Binding member{true, &kOptionsType<decltype(owner_of(Member))>, &store_member<Member>};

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
    // usage line of its own.  A flag given alone ends the run before any
    // other option is used, so, as with --help, no value is judged.
    bool alone = false;
    // May be given more than once: a vector member takes every value, in
    // order, any other the last.
    bool repeatable = false;
    // The member it fills; every option has one.
    Binding into = {};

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

struct Invocation;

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
    // run_parsed<ItsOptions, its_run>: parses the words into the command's
    // options struct and runs it.
    int (*run)(const Invocation& call) = nullptr;
};

// The options declared, checked as the build compiles them: each is bound
// to a member of T or of a struct T extends, so that a table cannot fill a
// struct it was not written for.
template <typename T, size_t N>
consteval std::array<Option, N> options_of(std::array<Option, N> options) {
    for (const Option& o : options) {
        if (!o.into.bound || !options_fit(o.into.owner, &kOptionsType<T>)) {
            throw "an option is bound to no member of this struct";
        }
    }
    return options;
}

// The options every subcommand takes, after its own: --plugins DIR, --help.
std::span<const Option> common_options();

// plughost's own options, before any command: --plugins DIR, --version,
// --help, and the build's hidden ones.
std::span<const Option> top_level_options();

// What came before the command: the top-level options given and the words
// from the command on.  Parsing stops at the first word that is not a
// declared top-level option.
struct TopLevel : CommandLine {
    bool version = false;
    std::optional<std::string> man_page;         // --generate-man-page
    std::optional<std::string> bash_completion;  // --generate-bash-completion
    std::span<char* const> rest;
};

// Throws Failure for a value option given without its value and for a flag
// given one; an unknown option is left for the caller, which knows the
// commands, to name (unknown_option).
TopLevel parse_top_level(std::span<char* const> argv);

// The usage lines of plughost itself, after "plughost ": the one with the
// command ("[--plugins DIR] COMMAND [OPTIONS]"), then one for each option
// given alone ("--version").
std::vector<std::string> top_level_synopses();

// A command line's words against the options declared in options and
// shared: "--name VALUE" or "--name=VALUE", flags, the rest positionals
// ("-" is one, and "--" ends the options).  Throws Failure naming the
// offending word: an unknown option (any word that starts with - and is
// not declared) with the nearest declared ones, a missing value, a flag given a value,
// an option not declared repeatable given twice; see ends each line that
// says where to look ("(see plughost-run --help)").  Required options are
// for the caller to hold to.  Each value is stored into its member of
// into, whose struct type is the one the options are bound to (a mismatch
// is a fault in the code, std::logic_error); once --help or a flag declared
// alone is given nothing but the flags is stored, so that no other value is
// judged; the declared
// defaults fill the members of options not given.
void parse_options(std::span<const Option> options, std::span<const Option> shared, std::span<char* const> argv,
                   const std::string& see, CommandLine& into, const OptionsType* type);

template <typename T>
void parse_options(std::span<const Option> options, std::span<const Option> shared, std::span<char* const> argv,
                   const std::string& see, T& into) {
    parse_options(options, shared, argv, see, into, &kOptionsType<T>);
}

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

// A command's words as main() hands them over: plugins_dir is what was
// given before the command, if anything; program is argv[0].
struct Invocation {
    const Command& command;
    std::span<char* const> words;
    std::optional<std::string> plugins_dir;
    const char* program = nullptr;
};

// Parses call's words into into: the command's options and the common
// ones; throws Failure naming the offending argument: an unknown option, a
// missing value, an option given twice, a required option left out (unless
// --help was asked for).
void parse_command(const Invocation& call, CommandLine& into, const OptionsType* type);

// What --help prints for the command, on standard output.
int print_command_help(const Command& command);

template <typename T, int (*Run)(const T& options)>
int run_parsed(const Invocation& call) {
    T options;
    parse_command(call, options, &kOptionsType<T>);
    if (options.help) {
        return print_command_help(call.command);
    }
    return Run(options);
}

// text read as the option's number (decimal, or hex with 0x; hex with or
// without where its range says hex) within its declared range, if it has
// one; a Failure naming the option when it is not one, with the value as
// typed and the range in the option's notation: "--mbase '0x255' is out of
// range (0x00 to 0xff)".
uint32_t number_value(const Option& option, const std::string& text);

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
