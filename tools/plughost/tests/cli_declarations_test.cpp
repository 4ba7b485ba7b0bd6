// The command line's declarations as the parser and the lookups use them:
// a lookup of a name no declaration has is refused, not read as "not
// given"; a declared range bounds the number and is what --help says; the
// top-level options are parsed and shown from their own declarations.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/plughost/cli/cli.h"
#include "tools/plughost/cli/failure.h"

namespace plughost {
namespace {

// The tests lean on the order here: the help checks take the first entry for its range and default
// and the second for having neither. An empty argument makes --strict a flag that takes no word
// after it.
constexpr std::array kOptions{
    Option{.name = "--scale", .argument = "N", .help = "enlarge", .default_value = "1", .range = {1, 8}},
    Option{.name = "-o", .argument = "FILE", .help = "the output", .alias = "--output"},
    Option{.name = "--strict", .argument = {}, .help = "be strict"},
};

const Command kCommand{
    .name = "try", .summary = "tries", .operands = {}, .description = {}, .options = kOptions, .examples = {}};

Args parsed(std::vector<std::string> words) {
    std::vector<char*> argv;
    // By reference, because argv keeps pointers into these strings' own buffers; pointers into a
    // loop copy would dangle.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    return parse_args(kCommand, argv, std::nullopt);
}

TEST(CliDeclarations, LookupsTakeEitherSpellingAndRefuseUndeclaredNames) {
    const Args args = parsed({"--output", "x.png", "--strict"});
    EXPECT_TRUE(args.has("-o"));
    EXPECT_TRUE(args.has("--output"));
    EXPECT_EQ(args.value("--output"), "x.png");
    EXPECT_TRUE(args.has("--strict"));
    // Not given, so has() is false, yet value() still answers with the declared default "1".
    EXPECT_FALSE(args.has("--scale"));
    EXPECT_EQ(args.value("--scale"), "1");
    // Neither name is in kOptions, yet both are answered rather than refused, unlike --version
    // below.
    EXPECT_FALSE(args.has("--help"));
    EXPECT_FALSE(args.has("--plugins"));
    for (const char* misspelt : {"--scal", "--Strict", "output", "--version"}) {
        EXPECT_THROW((void)args.has(misspelt), std::logic_error) << misspelt;
        EXPECT_THROW((void)args.value(misspelt), std::logic_error) << misspelt;
        EXPECT_THROW((void)number_option(args, misspelt), std::logic_error) << misspelt;
    }
}

TEST(CliDeclarations, TheDeclaredRangeBoundsTheNumberAndIsInItsHelp) {
    struct Case {
        const char* given;
        bool accepted;
    };
    // Both ends of {1, 8} are inclusive, so 0 and 9 are the nearest refused values; "0x8" shows
    // that hexadecimal is read too.
    for (const Case c : {Case{"1", true}, Case{"8", true}, Case{"0x8", true}, Case{"0", false}, Case{"9", false}}) {
        const Args args = parsed({"--scale", c.given});
        if (c.accepted) {
            EXPECT_EQ(number_option(args, "--scale"), std::stoul(c.given, nullptr, 0)) << c.given;
            continue;
        }
        // Caught by hand because the message matters as well as the type: "9" must give "--scale
        // '9' is out of range (1 to 8)".
        try {
            number_option(args, "--scale");
            ADD_FAILURE() << c.given << " was taken";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), "--scale '" + std::string(c.given) + "' is out of range (1 to 8)");
        }
    }
    EXPECT_EQ(option_help(kOptions[0]), "enlarge, 1 to 8 (default: 1)");
    EXPECT_EQ(option_help(kOptions[1]), "the output");
}

TEST(CliDeclarations, TopLevelOptionsAreParsedAndShownFromTheirDeclarations) {
    // Parsing stops at the first word that is not an option: "dir" goes to --plugins, and "demo"
    // starts the rest. The second --plugins stays among those three words and does not replace
    // "dir".
    std::string words[] = {"--plugins", "dir", "--version", "demo", "--plugins", "other"};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    const TopLevelArgs top = parse_top_level(argv);
    EXPECT_EQ(top.value("--plugins"), "dir");
    EXPECT_TRUE(top.has("--version"));
    EXPECT_FALSE(top.has("-h"));
    ASSERT_EQ(top.rest.size(), 3u);
    EXPECT_EQ(std::string(top.rest[0]), "demo");
    EXPECT_THROW((void)top.has("--verison"), std::logic_error);

    // A missing argument is the user's mistake and raises Failure, whereas a misspelt lookup is
    // the program's and raises std::logic_error.
    std::string lone[] = {"--plugins"};
    char* lone_argv[] = {lone[0].data()};
    EXPECT_THROW(parse_top_level(lone_argv), Failure);

    EXPECT_EQ(top_level_synopses(), (std::vector<std::string>{"[--plugins DIR] COMMAND [OPTIONS]", "--version"}));
}

}  // namespace
}  // namespace plughost
