// The command line's declarations as the parser uses them: each option
// fills its own member, whichever spelling is typed, and one bound to
// another struct's member is refused; a declared range bounds the number
// and is what --help says; the
// top-level options are parsed and shown from their own declarations; a
// mistyped name is matched to the nearest; a value named in a message
// shows every byte for what it is.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"

namespace plughost {
namespace {

struct TryOptions : CommandLine {
    uint32_t scale = 0;
    std::optional<std::string> output;
    bool strict = false;
    uint32_t base = 0;
    std::vector<uint32_t> at;
    bool about = false;
};

constexpr auto kOptions = options_of<TryOptions>(std::array{
    Option{.name = "--scale",
           .argument = "N",
           .help = "enlarge",
           .default_value = "1",
           .range = {1, 8},
           .into = member<&TryOptions::scale>},
    Option{.name = "-o",
           .argument = "FILE",
           .help = "the output",
           .alias = "--output",
           .into = member<&TryOptions::output>},
    Option{.name = "--strict", .argument = {}, .help = "be strict", .into = member<&TryOptions::strict>},
    Option{.name = "--base",
           .argument = "HEX",
           .help = "the base",
           .default_value = "0",
           .range = {0, 0xFF, true},
           .into = member<&TryOptions::base>},
    Option{.name = "--at",
           .argument = "ADDR",
           .help = "an address",
           .range = {0, 0xFFFF},
           .repeatable = true,
           .into = member<&TryOptions::at>},
    Option{
        .name = "--about", .argument = {}, .help = "say what it is", .alone = true, .into = member<&TryOptions::about>},
});

const Command kCommand{
    .name = "try", .summary = "tries", .operands = {}, .description = {}, .options = kOptions, .examples = {}};

template <typename T = TryOptions>
T parsed(std::vector<std::string> words, const std::optional<std::string>& plugins_before = std::nullopt) {
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    T options;
    parse_command(Invocation{kCommand, argv, plugins_before, "./bin/plughost"}, options, &kOptionsType<T>);
    return options;
}

TEST(CliDeclarations, EachOptionFillsItsMemberWhicheverSpellingIsTyped) {
    const TryOptions args = parsed({"--output", "x.png", "--strict", "--at", "0x10,0x2000", "--at=5", "word"});
    EXPECT_EQ(args.output, "x.png");
    EXPECT_TRUE(args.strict);
    EXPECT_EQ(args.scale, 1u);  // the declared default
    EXPECT_EQ(args.at, (std::vector<uint32_t>{0x10, 0x2000, 5}));
    EXPECT_EQ(args.positionals, std::vector<std::string>{"word"});
    EXPECT_FALSE(args.help);
    EXPECT_EQ(args.plugins_dir, std::nullopt);
    EXPECT_EQ(args.program, "./bin/plughost");
    EXPECT_EQ(args.command, "try");
    EXPECT_EQ(parsed({"-o", "y.png"}).output, "y.png");
    // --plugins after the command stands over the one before it.
    EXPECT_EQ(parsed({}, "before").plugins_dir, "before");
    EXPECT_EQ(parsed({"--plugins", "after"}, "before").plugins_dir, "after");
    // --help anywhere stands over a value that would be refused.
    EXPECT_TRUE(parsed({"--scale", "99", "--help"}).help);
    // So does a flag declared alone, --version's kind.
    EXPECT_TRUE(parsed({"--scale", "99", "--about"}).about);
    EXPECT_THROW(parsed({"--scale", "99"}), Failure);
    EXPECT_THROW(parsed({"-o", "a", "--output", "b"}), Failure);  // given twice under two spellings
}

// A table handed a struct it was not written for is a fault in plughost:
// refused on every parse, not read as an option left out.
struct OtherOptions : CommandLine {
    bool strict = false;
};

TEST(CliDeclarations, AStructTheTableWasNotWrittenForIsRefused) {
    EXPECT_THROW(parsed<OtherOptions>({"--strict"}), std::logic_error);
    // Nor is the check fooled by options it shares with every struct.
    EXPECT_THROW(parsed<OtherOptions>({}), std::logic_error);
    static_assert(options_fit(&kOptionsType<CommandLine>, &kOptionsType<TryOptions>));
    static_assert(!options_fit(&kOptionsType<TryOptions>, &kOptionsType<OtherOptions>));
}

TEST(CliDeclarations, TheDeclaredRangeBoundsTheNumberAndIsInItsHelp) {
    struct Case {
        const char* option;
        const char* given;
        const char* error;  // nullptr: taken, as strtoul reads it (base 16 for --base)
    };
    for (const Case c : {
             Case{"--scale", "1", nullptr},
             Case{"--scale", "8", nullptr},
             Case{"--scale", "0x8", nullptr},
             Case{"--scale", "0", "--scale '0' is out of range (1 to 8)"},
             Case{"--scale", "9", "--scale '9' is out of range (1 to 8)"},
             // The range in the notation the value was typed in.
             Case{"--scale", "0x9", "--scale '0x9' is out of range (0x01 to 0x08)"},
             Case{"--scale", "x", "--scale 'x' is not a number (write it in decimal, or in hex with 0x)"},
             // An option read in hex says so, and its range in hex.
             Case{"--base", "ff", nullptr},
             Case{"--base", "0x1F", nullptr},
             Case{"--base", "255", "--base '255' is hex 0x255, out of range (0x00 to 0xff)"},
             Case{"--base", "0x100", "--base '0x100' is out of range (0x00 to 0xff)"},
             Case{"--base", "g", "--base 'g' is not a number (write it in hex, with or without 0x)"},
             Case{"--base", "0x", "--base '0x' is not a number (write it in hex, with or without 0x)"},
         }) {
        const bool base = std::string_view(c.option) == "--base";
        if (c.error == nullptr) {
            const TryOptions args = parsed({c.option, c.given});
            EXPECT_EQ(base ? args.base : args.scale, std::stoul(c.given, nullptr, base ? 16 : 0)) << c.given;
            continue;
        }
        try {
            parsed({c.option, c.given});
            ADD_FAILURE() << c.given << " was taken";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    EXPECT_EQ(option_help(kOptions[0]), "enlarge, 1 to 8 (default: 1)");
    EXPECT_EQ(option_help(kOptions[1]), "the output");
    EXPECT_EQ(option_help(kOptions[3]), "the base, 0x00 to 0xff (default: 0)");
}

TEST(CliDeclarations, AMistypedNameGetsTheNearestOnes) {
    using Names = std::vector<std::string_view>;
    const Names commands{"help", "demo", "render", "map", "walk", "check"};
    const Names options{"--json", "--junit", "--jobs", "-j", "--only", "--only-failed", "-h", "--help", "--fg", "--bg"};
    struct Case {
        std::string_view typed;
        const Names& among;
        Names nearest;
    };
    for (const Case& c : {
             Case{"chek", commands, {"check"}},  // a letter left out
             Case{"mpa", commands, {"map"}},     // two swapped
             Case{"rendr", commands, {"render"}},
             Case{"dalk", commands, {"walk"}},  // one changed
             Case{"chekk", commands, {"check"}},
             Case{"paint", commands, {}},  // a word of its own
             Case{"x", commands, {}},
             Case{"--jsn", options, {"--json"}},
             Case{"-JSON", options, {"--json"}},  // dashes and case are no slips
             Case{"--jbos", options, {"--jobs"}},
             Case{"--job", options, {"--jobs"}},
             Case{"--junti", options, {"--junit"}},
             Case{"--onyl", options, {"--only"}},
             Case{"--only-f", options, {"--only-failed"}},
             Case{"--gb", options, {"--bg"}},  // a two-letter name, swapped
             Case{"--fx", options, {}},        // but not changed: too many would do
             Case{"-x", options, {}},
             Case{"--hepl", options, {"--help"}},
             Case{"--j", options, {"-j"}},
             Case{"--frobnicate", options, {}},
         }) {
        EXPECT_EQ(nearest_names(c.typed, c.among), c.nearest) << c.typed;
    }
    // Ties are all named, in the order given.
    const Names rhymes{"walk", "talk", "chalk"};
    EXPECT_EQ(nearest_names("dalk", rhymes), (Names{"walk", "talk"}));
    EXPECT_EQ(did_you_mean("dalk", rhymes), "; did you mean walk or talk?");
    EXPECT_EQ(did_you_mean("balk", Names{"walk", "talk", "calk"}), "; did you mean walk, talk or calk?");
    EXPECT_EQ(did_you_mean("paint", commands), "");
    // A long word costs no more than a short table.
    EXPECT_EQ(nearest_names(std::string(100000, 'a'), commands), Names{});
}

TEST(CliDeclarations, UnknownOptionsAreNamedWithTheNearestDeclaredOnes) {
    for (const auto& [typed, message] : std::vector<std::pair<std::string, std::string>>{
             {"--scal", "unknown option '--scal'; did you mean --scale?"},
             {"--outptu", "unknown option '--outptu'; did you mean --output?"},
             {"--plugin", "unknown option '--plugin'; did you mean --plugins?"},  // a common option
             {"--wild", "unknown option '--wild' (see plughost try --help)"},
             {"-\x1b", "unknown option '-\\x1b' (see plughost try --help)"},
         }) {
        try {
            parsed({typed});
            ADD_FAILURE() << typed << " was taken";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// One line per failure: the tool's prefix once, whether or not the message
// brought it; the system's failures told from the input's, and said so.
TEST(FailureLines, ThePrefixOnceAndTheSystemToldFromTheInput) {
    const std::string note(kResourceNote);
    struct Case {
        std::exception_ptr thrown;
        std::string line;
        bool resource;
    };
    const auto error = [](std::errc e) { return std::make_exception_ptr(std::system_error(std::make_error_code(e))); };
    const std::string eagain = std::make_error_code(std::errc::resource_unavailable_try_again).message();
    const std::string enoent = std::make_error_code(std::errc::no_such_file_or_directory).message();
    for (const Case& c : {
             Case{std::make_exception_ptr(Failure("--scale '0' is below 1")), "plughost try: --scale '0' is below 1",
                  false},
             Case{std::make_exception_ptr(Failure("plughost try: no check is called 'x'")),
                  "plughost try: no check is called 'x'", false},
             Case{std::make_exception_ptr(std::bad_alloc()), "plughost try: out of memory" + note, true},
             Case{std::make_exception_ptr(ResourceError("cannot make a pipe: x")),
                  "plughost try: cannot make a pipe: x" + note, true},
             Case{error(std::errc::resource_unavailable_try_again), "plughost try: " + eagain + note, true},
             Case{error(std::errc::no_such_file_or_directory), "plughost try: " + enoent, false},
         }) {
        try {
            std::rethrow_exception(c.thrown);
        } catch (const std::exception& e) {
            EXPECT_EQ(failure_line("plughost try: ", e), c.line);
            EXPECT_EQ(is_resource_failure(e), c.resource) << c.line;
        }
    }
    EXPECT_THROW(throw_system_failure("cannot make a pipe", EMFILE), ResourceError);
    EXPECT_THROW(throw_system_failure("cannot start a process", EAGAIN), ResourceError);
    try {
        throw_system_failure("cannot start a process", EPERM);
        ADD_FAILURE() << "nothing thrown";
    } catch (const ResourceError&) {
        ADD_FAILURE() << "EPERM is not the system running short";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "cannot start a process: " + std::string(std::strerror(EPERM)));
    }
}

// Every byte of a value shows in a message for what it is, and nothing in
// it can end the message early or act on a terminal.
TEST(Quoting, EscapesControlBytesAndKeepsUtf8Text) {
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"plain.psf", "'plain.psf'"},
             {std::string("a\0b", 3), "'a\\0b'"},
             {std::string("a\0"
                          "1",
                          3),
              "'a\\x001'"},  // not an octal \01
             {"\t\n\r", "'\\t\\n\\r'"},
             {"\x1b[31m", "'\\x1b[31m'"},
             {"\x01\x1f\x7f", "'\\x01\\x1f\\x7f'"},
             {"it's", "'it\\'s'"},
             {"C:\\dir", "'C:\\\\dir'"},
             {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80'"},
             {"\xc2\x9b", "'\\xc2\\x9b'"},                    // CSI as a C1 control
             {"\xc2\xa0", "'\xc2\xa0'"},                      // U+00A0 is text
             {"\xff\xfe", "'\\xff\\xfe'"},                    // never UTF-8
             {"\xc3", "'\\xc3'"},                             // cut short at the end
             {"\xc3(", "'\\xc3('"},                           // cut short by ASCII
             {"\xc0\xaf", "'\\xc0\\xaf'"},                    // overlong /
             {"\xe0\x80\xaf", "'\\xe0\\x80\\xaf'"},           // overlong /
             {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},           // a surrogate
             {"\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},  // past U+10FFFF
         }) {
        EXPECT_EQ(hostkit::quoted(text), shown) << shown;
    }
}

TEST(CliDeclarations, TopLevelOptionsAreParsedAndShownFromTheirDeclarations) {
    std::string words[] = {"--plugins", "dir", "--version", "demo", "--plugins", "other"};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    const TopLevel top = parse_top_level(argv);
    EXPECT_EQ(top.plugins_dir, "dir");
    EXPECT_TRUE(top.version);
    EXPECT_FALSE(top.help);
    EXPECT_EQ(top.man_page, std::nullopt);
    ASSERT_EQ(top.rest.size(), 3u);
    EXPECT_EQ(std::string(top.rest[0]), "demo");

    std::string lone[] = {"--plugins"};
    char* lone_argv[] = {lone[0].data()};
    EXPECT_THROW(parse_top_level(lone_argv), Failure);

    EXPECT_EQ(top_level_synopses(), (std::vector<std::string>{"[--plugins DIR] COMMAND [OPTIONS]", "--version"}));
}

}  // namespace
}  // namespace plughost
