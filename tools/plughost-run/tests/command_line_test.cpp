// plughost-run's command line as someone mistypes it, and what the build
// makes from its declarations: a misspelt option gets the nearest names,
// -h is --help, a number's message gives the value as typed and the range
// in the option's notation, the bytes of a hex file and of a path show in a
// message escaped; the bash completion offers what the parser takes, and
// the man page is dated by the changelog and, as man shows it, lists the
// options and exit statuses --help does.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/tool_manual.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// plughost-run's exit status for bad usage or input.
constexpr int kUsageStatus = 125;

using plughost_run::test::slurp;
using plughost_run::test::ToolRun;

fs::path workdir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* param = test->value_param();
    const fs::path dir = fs::path(TEST_WORKDIR) / "command_line" / (std::string(test->name()) + (param ? param : ""));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// plughost-run with args in dir, standard input empty, the outputs kept
// beside dir.
ToolRun run_in(const fs::path& dir, const std::vector<std::string>& args) {
    return plughost_run::test::run_plughost_run(args, dir, {}, {}, dir);
}

// A string literal's bytes, NULs and all.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// A program that runs: HALT at 0x0000.
constexpr const char* kHalt = ":010000007689\n:00000001FF\n";

struct LineCase {
    const char* name;
    std::vector<std::string> args;  // "@" is the program file
    std::string hex;                // the program file's bytes
    int status;
    std::vector<std::string> err;  // each in standard error
    std::string out = {};          // how standard output starts
    std::string file = "program.ihx";
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

const LineCase kLineCases[] = {
    {"option_misspelt",
     {"--verison"},
     kHalt,
     kUsageStatus,
     {"plughost-run: unknown option '--verison'; did you mean --version?"}},
    {"option_misspelt_before_the_program",
     {"--jsn", "@"},
     kHalt,
     kUsageStatus,
     {"plughost-run: unknown option '--jsn'; did you mean --json?"}},
    {"option_begun",
     {"--max-instr", "5", "@"},
     kHalt,
     kUsageStatus,
     {"unknown option '--max-instr'; did you mean --max-instructions?"}},
    {"option_nothing_near",
     {"-x", "@"},
     kHalt,
     kUsageStatus,
     {"plughost-run: unknown option '-x' (see plughost-run --help)"}},
    {"h_is_help", {"-h"}, kHalt, 0, {}, "usage: plughost-run "},
    {"h_is_help_among_options", {"--json", "-h", "@"}, kHalt, 0, {}, "usage: plughost-run "},
    // Numbers: the value as typed once, the range as the option takes it.
    {"mbase_read_in_hex",
     {"--mbase", "255", "@"},
     kHalt,
     kUsageStatus,
     {"plughost-run: --mbase '255' is hex 0x255, out of range (0x00 to 0xff)"}},
    {"mbase_with_0x",
     {"--mbase", "0x255", "@"},
     kHalt,
     kUsageStatus,
     {"plughost-run: --mbase '0x255' is out of range (0x00 to 0xff)"}},
    {"mbase_not_hex",
     {"--mbase", "12g", "@"},
     kHalt,
     kUsageStatus,
     {"plughost-run: --mbase '12g' is not a number (write it in hex, with or without 0x)"}},
    // The hex file's own bytes: a NUL no longer ends the message.
    {"hex_with_a_nul",
     {"@"},
     bytes(":01000\0"
           "007689\n:00000001FF\n"),
     kUsageStatus,
     {"line 1: '0\\0' is not a hex byte"}},
    {"hex_with_cr_and_escape",
     {"@"},
     ":0100\r\x1b"
     "007689\r\n:00000001FF\r\n",
     kUsageStatus,
     {"line 1: '\\r\\x1b' is not a hex byte"}},
    {"program_path_with_escape",
     {"@"},
     "nothing",
     kUsageStatus,
     {"program 'p\\x1b[2J\\n.ihx'", "a record starts with ':'"},
     {},
     "p\x1b[2J\n.ihx"},
};

class RunCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RunCommandLine, SaysWhatWasMeantOnOneCleanLine) {
    const LineCase& c = GetParam();
    const fs::path dir = workdir();
    std::ofstream(dir / c.file, std::ios::binary) << c.hex;
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        a = a == "@" ? c.file : a;
    }
    const ToolRun r = run_in(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const std::string& part : c.err) {
        EXPECT_NE(r.err.find(part), std::string::npos) << "wanted: " << part << "\n   got: " << r.err;
    }
    for (size_t i = 0; i < r.err.size(); ++i) {
        const auto b = static_cast<unsigned char>(r.err[i]);
        EXPECT_TRUE((b >= 0x20 && b != 0x7f) || (b == '\n' && i + 1 == r.err.size()))
            << "byte " << int{b} << " at " << i << " of " << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, RunCommandLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& param) { return std::string(param.param.name); });

using Names = std::set<std::string>;

using testkit::help_options;

class RunCompletion : public ::testing::Test {
protected:
    void SetUp() override { dir = workdir(); }

    // What bash offers for the words typed so far (the last one being
    // completed), run in dir.
    Names complete(const std::vector<std::string>& words) {
        const testkit::Completions c =
            testkit::bash_completions(PLUGHOST_RUN_BASH_COMPLETION, "plughost-run", words, dir, dir.string() + ".sh");
        EXPECT_TRUE(c.ran) << c.script;
        return c.offered;
    }

    fs::path dir;
};

TEST_F(RunCompletion, OffersTheOptionsOfHelpAndWhatEachArgumentTakes) {
    const ToolRun help = run_in(dir, {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const Names options = help_options(help.out);
    ASSERT_TRUE(options.count("--max-instructions") && options.count("-h") && options.count("--help"));
    EXPECT_EQ(complete({"-"}), options);
    EXPECT_EQ(complete({"--json", "--s"}), (Names{"--seed", "--save-memory"}));
    // The build's own options are not offered.
    EXPECT_EQ(complete({"--gen"}), Names{});

    std::ofstream(dir / "hello.ihx") << kHalt;
    std::ofstream(dir / "screen.png") << "x";
    fs::create_directory(dir / "plugins");
    std::ofstream(dir / "plugins.txt") << "x";
    std::ofstream(dir / "-odd.ihx") << kHalt;
    EXPECT_EQ(complete({"he"}), (Names{"hello.ihx"}));
    EXPECT_EQ(complete({"--png", "sc"}), (Names{"screen.png"}));
    EXPECT_EQ(complete({"--mmu", "plugins."}), (Names{"plugins.txt"}));
    EXPECT_EQ(complete({"--plugins", "pl"}), (Names{"plugins"}));
    // A number is typed, not chosen.
    EXPECT_EQ(complete({"--mbase", ""}), Names{});
    // After --, a word that starts with - is a file.
    EXPECT_EQ(complete({"--", "-o"}), (Names{"-odd.ihx"}));
}

TEST(RunManPage, IsDatedByTheChangelogAndPointsToPlughost) {
    const std::string page = slurp(PLUGHOST_RUN_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << "no " PLUGHOST_RUN_MAN_PAGE;
    const ToolRun version = run_in(workdir(), {"--version"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(version.out, m, std::regex("^plughost-run ([0-9.]+) "))) << version.out;
    EXPECT_EQ(m[1].str(), PROJECT_VERSION);
    EXPECT_EQ(page.substr(0, page.find('\n')), ".TH PLUGHOST-RUN 1 \"" + testkit::changelog_date(slurp(CHANGELOG)) +
                                                   "\" \"plughost-run " + m[1].str() + "\" \"User Commands\"");
    const size_t see_also = page.find("\n.SH \"SEE ALSO\"\n");
    ASSERT_NE(see_also, std::string::npos);
    EXPECT_NE(page.find("\n.BR plughost (1)", see_also), std::string::npos) << page.substr(see_also);
}

// The statuses plughost-run(1) lists are the ones README.md's table gives
// a script writer, in the same order: two texts written apart, either of
// which can drift.
TEST(RunManPage, ListsTheExitStatusesOfTheReadme) {
    const std::string page = slurp(PLUGHOST_RUN_MAN_PAGE);
    const size_t from = page.find("\n.SH EXIT STATUS\n");
    ASSERT_NE(from, std::string::npos) << page;
    const std::string part = page.substr(from, page.find("\n.SH ", from + 1) - from);
    std::vector<std::string> listed;
    const std::regex tagged("\n\\.TP\n\\.B ([^\n]*)");
    for (std::sregex_iterator m(part.begin(), part.end(), tagged), end; m != end; ++m) {
        listed.push_back(std::regex_replace((*m)[1].str(), std::regex("\\\\-"), "-"));
    }
    const std::string readme = slurp(README);
    const size_t table = readme.find("### plughost-run's exit status");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = readme.substr(table, readme.find("\n#", table + 1) - table);
    std::vector<std::string> documented;
    const std::regex row("\n\\| ([0-9][0-9-]*) \\|");
    for (std::sregex_iterator m(rows.begin(), rows.end(), row), end; m != end; ++m) {
        documented.push_back((*m)[1]);
    }
    ASSERT_FALSE(listed.empty()) << part;
    EXPECT_EQ(listed, documented);
}

// The man page as man shows it: formatted by groff at a width no line of
// it reaches, without emphasis, and with the hyphen, minus and quote
// glyphs groff sets read back as the ASCII that was typed.
std::string formatted_man_page() {
    const std::string command = "'" GROFF "' -man -Tutf8 -P-cbou -rLL=1000n '" PLUGHOST_RUN_MAN_PAGE "' 2>/dev/null";
    std::string text;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen";
        return text;
    }
    std::array<char, 4096> buffer{};
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        text.append(buffer.data(), n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    for (const auto& [glyph, ascii] : {std::pair{"\u2010", "-"}, {"\u2212", "-"}, {"\u2019", "'"}}) {
        for (size_t at; (at = text.find(glyph)) != std::string::npos;) {
            text.replace(at, std::string_view(glyph).size(), ascii);
        }
    }
    return text;
}

// The text from heading's line to the next heading (a line that starts
// with no space), or to the end.
std::string part(const std::string& text, const std::string& heading) {
    const size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) {
        return {};
    }
    size_t end = at + heading.size() + 1;
    while ((end = text.find('\n', end + 1)) != std::string::npos && end + 1 < text.size() &&
           (text[end + 1] == ' ' || text[end + 1] == '\n')) {
    }
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Each exit status a list gives and its words, the lines of one entry
// joined: entries start at indent (the status, then its text), their
// lines go on at any deeper indent, blank lines may part them, and the
// list ends at a line of less.
std::map<std::string, std::string> statuses(const std::string& list, size_t indent) {
    std::map<std::string, std::string> found;
    std::string* current = nullptr;
    std::istringstream lines(list);
    const std::regex entry("^ {" + std::to_string(indent) + "}([0-9][-0-9]*) +(.*)$");
    const std::regex more("^ {" + std::to_string(indent + 1) + ",}(.*)$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) {
            current = &found[m[1]];
            *current = m[2];
        } else if (current != nullptr && std::regex_match(line, m, more)) {
            *current += " " + m[1].str();
        } else if (current != nullptr && !line.empty()) {
            break;
        }
    }
    for (auto& [status, words] : found) {
        words = std::regex_replace(words, std::regex(" +"), " ");
    }
    return found;
}

// What --help lists is what the man page's reader sees, after groff: no
// option or status lost to a roff request or escape, none misspelt.
TEST(RunManPage, ShowsTheOptionsAndExitStatusesOfHelp) {
    if (std::string(GROFF).empty()) {
        GTEST_SKIP() << "no groff to format the man page with (scripts/install-deps test installs it)";
    }
    const ToolRun help = run_in(workdir(), {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string page = formatted_man_page();
    const std::string options = part(page, "OPTIONS");
    ASSERT_FALSE(options.empty()) << page;
    Names shown;
    const std::regex label("\n {7}(-[-a-z]+)(, (--[-a-z]+))?");
    for (std::sregex_iterator m(options.begin(), options.end(), label), end; m != end; ++m) {
        shown.insert((*m)[1]);
        if ((*m)[3].matched) {
            shown.insert((*m)[3]);
        }
    }
    EXPECT_EQ(shown, help_options(help.out));

    const size_t at = help.out.find("\nexit status:\n");
    ASSERT_NE(at, std::string::npos) << help.out;
    const auto listed = statuses(help.out.substr(at + 14), 2);
    ASSERT_EQ(listed.size(), 8u) << ::testing::PrintToString(listed);  // 0-122, 123 to 128, 200
    EXPECT_EQ(statuses(part(page, "EXIT STATUS"), 7), listed);
}

}  // namespace
