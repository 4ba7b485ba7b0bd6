// plughost(1) and the bash completion, as the build made them: every
// section a reader looks for and the exit statuses plughost exits with;
// the same commands and options as plughost --help; the man page formats
// without a warning, its .gz is the page compressed as Debian wants, and
// bash completes what the parser takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "run_tool.h"
#include "test_files.h"
#include "testkit/tool_manual.h"
#include "tools/common/cli/failure.h"
#include "tools/common/readers/gzip.h"
#include "tools/common/readers/number.h"

namespace plughost::test {
namespace {

using Names = std::set<std::string>;

// The text between a line that starts with heading and the next blank line.
std::string block(const std::string& text, const std::string& heading) {
    const size_t at = text.find("\n" + heading);
    if (at == std::string::npos) {
        return {};
    }
    const size_t end = text.find("\n\n", at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

using testkit::help_options;

// The commands plughost --help lists.
Names help_commands(const std::string& help) {
    Names names;
    const std::string list = block(help, "commands:\n");
    const std::regex line("\n  ([a-z]+) ");
    for (std::sregex_iterator m(list.begin(), list.end(), line), end; m != end; ++m) {
        names.insert((*m)[1]);
    }
    return names;
}

// The options a part of the man page describes: each .TP's bold label.
Names man_options(const std::string& part) {
    Names names;
    const std::regex label("\\.TP\n\\\\fB([^\\\\]*(\\\\-[^\\\\]*)*)\\\\fR");
    for (std::sregex_iterator m(part.begin(), part.end(), label), end; m != end; ++m) {
        std::string spelled = std::regex_replace((*m)[1].str(), std::regex("\\\\-"), "-");
        const std::regex one("-[-a-z]+");
        for (std::sregex_iterator n(spelled.begin(), spelled.end(), one); n != end; ++n) {
            names.insert(n->str());
        }
    }
    return names;
}

// The man page's part from a heading line to the next .SS or .SH.
std::string man_part(const std::string& page, const std::string& heading) {
    const size_t at = page.find(heading + "\n");
    if (at == std::string::npos) {
        return {};
    }
    const size_t next = std::min(page.find("\n.SS", at + 1), page.find("\n.SH", at + 1));
    return page.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

class Manual : public ScratchTest {
protected:
    // What bash offers for the words typed so far (the last one being
    // completed), one a line, sorted.
    Names complete(const std::vector<std::string>& words) {
        const testkit::Completions c =
            testkit::bash_completions(PLUGHOST_BASH_COMPLETION, "plughost", words, dir, dir.string() + ".sh");
        EXPECT_TRUE(c.ran) << c.script;
        return c.offered;
    }

    std::string help(const std::vector<std::string>& args) {
        const ToolRun run = run_plughost(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    const std::string page = slurp(PLUGHOST_MAN_PAGE);
};

TEST_F(Manual, HasTheCommandsAndOptionsOfHelp) {
    ASSERT_FALSE(page.empty()) << "no " PLUGHOST_MAN_PAGE;
    const std::string top = help({"--help"});
    const Names commands = help_commands(top);
    ASSERT_EQ(commands, (Names{"check", "demo", "map", "render", "walk"}));
    EXPECT_EQ(man_options(man_part(page, ".SH OPTIONS")), help_options(top));
    for (const std::string& c : commands) {
        const std::string part = man_part(page, ".SS \"plughost " + c + "\"");
        ASSERT_FALSE(part.empty()) << "the man page has no section for " << c;
        EXPECT_EQ(man_options(part), help_options(help({c, "--help"}))) << c;
        EXPECT_NE(part.find("Examples:"), std::string::npos) << c;
    }
    // A hidden option stays out of both.
    EXPECT_EQ(page.find("run\\-one"), std::string::npos);
    EXPECT_EQ(page.find("case\\-board"), std::string::npos);
}

// What a reader of plughost(1) looks for is there: every section, in the
// order man-pages(7) gives them, and the exit statuses main() exits with,
// each said once, none more.
TEST_F(Manual, HasEverySectionAndTheStatusesPlughostExitsWith) {
    ASSERT_FALSE(page.empty()) << "no " PLUGHOST_MAN_PAGE;
    std::vector<std::string> sections;
    const std::regex heading("\n\\.SH (.*)");
    for (std::sregex_iterator m(page.begin(), page.end(), heading), end; m != end; ++m) {
        sections.push_back((*m)[1]);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "EXAMPLES",
                                                  "\"EXIT STATUS\"", "FILES", "\"SEE ALSO\""}));
    const std::string status = man_part(page, ".SH \"EXIT STATUS\"");
    for (const auto& [code, meaning] : std::vector<std::pair<int, std::string>>{
             {kExitOk, "on success"},
             // A warning under --strict fails too.
             {kExitChecksFailed, "when a check fails (under check \\-\\-strict, also when one warns)"},
             {kExitBadInput, "on bad input or an output that cannot be written"},
             {kExitResourceFailed, "when a system resource ran out"},
         }) {
        EXPECT_NE(status.find(std::to_string(code) + " " + meaning), std::string::npos) << code << "\n" << status;
    }
    std::set<std::string> said;
    const std::regex code("(^|[\\n (,])([0-9]+) (on|when) ");
    for (std::sregex_iterator m(status.begin(), status.end(), code), end; m != end; ++m) {
        said.insert((*m)[2]);
    }
    EXPECT_EQ(said, (Names{"0", "1", "2", "3"})) << status;
}

TEST_F(Manual, IsDatedByTheChangelogAndPointsOnward) {
    const std::string version = help({"--version"});
    ASSERT_EQ(version.rfind("plughost ", 0), 0u) << version;
    const size_t th = page.find("\n.TH ");
    ASSERT_NE(th, std::string::npos) << page;
    EXPECT_EQ(page.substr(th + 1, page.find('\n', th + 1) - th - 1),
              ".TH PLUGHOST 1 \"" + testkit::changelog_date(slurp(CHANGELOG)) + "\" \"" +
                  version.substr(0, version.size() - 1) + "\" \"User Commands\"");
    const std::string see_also = man_part(page, ".SH \"SEE ALSO\"");
    EXPECT_NE(see_also.find("\n.BR plughost\\-run (1)"), std::string::npos) << see_also;
    for (const char* doc : {"pagewarden.h", "glyphblit.h", "docs/validator.md", "docs/host\\-guide.md"}) {
        EXPECT_NE(see_also.find(doc), std::string::npos) << doc;
    }
}

TEST_F(Manual, FormatsWithoutWarningsAndIsCompressedForDebian) {
    const std::string groff = GROFF;
    if (groff.empty()) {
        GTEST_SKIP() << "no groff to format the man page with (scripts/install-deps test installs it)";
    }
    const std::string command = "'" + groff + "' -man -Tutf8 -ww -z '" PLUGHOST_MAN_PAGE "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string warnings;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        warnings += line;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(warnings, "");

    const std::string gz = slurp(PLUGHOST_MAN_PAGE ".gz");
    ASSERT_GE(gz.size(), 10u);
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "a time in the gzip header";
    EXPECT_EQ(gz[3] & 0x08, 0) << "a file name in the gzip header";
    EXPECT_EQ(gz[8], 2) << "not compressed with -9";
    const std::vector<uint8_t> bytes(gz.begin(), gz.end());
    const std::vector<uint8_t> unpacked = readers::gunzip(bytes, 1u << 20);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), page);
}

TEST_F(Manual, BashCompletesCommandsAndEachCommandsOptions) {
    const Names top = complete({""});
    for (const std::string& c : help_commands(help({"--help"}))) {
        EXPECT_TRUE(top.count(c)) << c;
        Names wanted = help_options(help({c, "--help"}));
        EXPECT_EQ(complete({c, "-"}), wanted) << c;
        // Before the command, --plugins DIR does not count as it.
        EXPECT_EQ(complete({"--plugins", "somewhere", c, "-"}), wanted) << c;
    }
    EXPECT_EQ(complete({"he"}), (Names{"help"}));
    EXPECT_EQ(complete({"help", "wa"}), (Names{"walk"}));
}

TEST_F(Manual, BashCompletesArgumentsAsTheirOptionsDeclare) {
    std::ofstream(dir / "picture.png") << "x";
    std::filesystem::create_directory(dir / "plugins");
    Names brights;
    for (const readers::NamedColour& c : readers::kColourNames) {
        if (std::string_view(c.name).rfind("bright-", 0) == 0) {
            brights.insert(std::string(c.name));
        }
    }
    EXPECT_EQ(complete({"render", "--fg", "bright-"}), brights);
    EXPECT_EQ(complete({"render", "--bg", "cy"}), (Names{"cyan"}));
    EXPECT_EQ(complete({"demo", "-o", "pic"}), (Names{"picture.png"}));
    EXPECT_EQ(complete({"render", "--output", "pic"}), (Names{"picture.png"}));
    EXPECT_EQ(complete({"--plugins", "pl"}), (Names{"plugins"}));
    EXPECT_EQ(complete({"map", "--plugins", "p"}), (Names{"plugins"}));
    // A number is typed, not chosen: nothing is offered for it.
    EXPECT_EQ(complete({"render", "--scale", ""}), Names{});
}

}  // namespace
}  // namespace plughost::test
