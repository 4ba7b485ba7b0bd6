// --help on the tool and on every subcommand: usage on standard output,
// exit 0, and it works without the plug-ins or a font at hand.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "run_tool.h"
#include "test_files.h"
#include "tools/common/readers/number.h"

namespace plughost::test {
namespace {

struct HelpCase {
    std::vector<std::string> args;
    std::string usage;  // how standard output must start
};

void PrintTo(const HelpCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.args); }

class Help : public ScratchTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, PrintsUsageAndExitsZero) {
    std::vector<std::string> args = GetParam().args;
    // Help must not need anything: point the plug-ins at an empty folder.
    args.insert(args.begin(), {"--plugins", dir.string()});
    const ToolRun run = run_plughost(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(GetParam().usage, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--plugins DIR"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--help"), std::string::npos) << run.out;
    EXPECT_TRUE(files().empty());
    // Every help ends with examples, each a command line that runs plughost
    // (or feeds it) and then what it does.
    {
        const size_t examples = run.out.find("\nexamples:\n  ");
        ASSERT_NE(examples, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\n\n", examples + 1), std::string::npos) << "nothing may follow the examples";
        EXPECT_NE(run.out.find("plughost ", examples), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, Help,
    ::testing::Values(HelpCase{{"--help"}, "usage: plughost [--plugins DIR] COMMAND"},
                      HelpCase{{"demo", "--help"}, "usage: plughost demo [--font FILE] [--scale N]"},
                      HelpCase{{"render", "--help"}, "usage: plughost render [--font FILE] [--fg COLOUR]"},
                      HelpCase{{"map", "-h"}, "usage: plughost map --image FILE --dirbase"},
                      HelpCase{{"walk", "--help"}, "usage: plughost walk --image FILE"},
                      HelpCase{{"check", "--help"}, "usage: plughost check [--mmu LIB]"},
                      HelpCase{{"help", "walk"}, "usage: plughost walk --image FILE"}));

// The names --fg and --bg take are listed where they are asked about, all
// of them, from the table the reader matches against.
TEST_F(Help, RenderListsEveryColourName) {
    const ToolRun run = run_plughost(dir, {"render", "--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t list = run.out.find("\ncolour names:\n");
    ASSERT_NE(list, std::string::npos) << run.out;
    const std::string names = run.out.substr(list, run.out.find("\n\n", list + 1) - list);
    for (const readers::NamedColour& c : readers::kColourNames) {
        EXPECT_TRUE(std::regex_search(names, std::regex("[ ,]" + std::string(c.name) + "(,|\n|$)"))) << c.name;
    }
}

TEST_F(Help, VersionPrintsTheVersion) {
    const ToolRun run = run_plughost(dir, {"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "plughost " PROJECT_VERSION "\n");
    // The project's version is the one its packages carry: the changelog's
    // latest entry, less the Debian revision.
    std::ifstream changelog(CHANGELOG);
    std::string first;
    ASSERT_TRUE(std::getline(changelog, first)) << CHANGELOG;
    EXPECT_EQ(first.rfind("ez80-plugins (" PROJECT_VERSION "-", 0), 0u) << first;
}

TEST_F(Help, NoCommandIsAnErrorWithUsageOnStandardError) {
    const ToolRun run = run_plughost(dir, {});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("usage: plughost", 0), 0u) << run.err;
}

}  // namespace
}  // namespace plughost::test
