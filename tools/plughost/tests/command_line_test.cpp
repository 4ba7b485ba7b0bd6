// plughost's command line as someone mistypes it: a misspelt option or
// command gets the nearest names, a word that starts with - is an option
// wherever it stands, -h is --help before and after a command, and a
// message shows what was typed with its control bytes escaped, so that it
// can neither be cut short nor drive the terminal it is read on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;  // each in standard error
    std::string out = {};          // how standard output starts
    std::vector<std::string> not_err = {};
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

const LineCase kLineCases[] = {
    // Suggestions, as git makes them.
    {"top_level_option_misspelt", {"--verison"}, 2, {"plughost: unknown option '--verison'; did you mean --version?"}},
    {"command_misspelt", {"chek"}, 2, {"plughost: unknown command 'chek'; did you mean check?"}},
    {"command_misspelt_after_help", {"help", "rendr"}, 2, {"plughost: unknown command 'rendr'; did you mean render?"}},
    {"command_option_misspelt",
     {"check", "--jsn"},
     2,
     {"plughost check: unknown option '--jsn'; did you mean --json?"}},
    {"option_letters_swapped", {"render", "--gb", "red", "x"}, 2, {"did you mean --bg?"}},
    {"option_with_one_dash", {"map", "-image", "m"}, 2, {"unknown option '-image'; did you mean --image?"}},
    {"option_begun", {"check", "--only-f"}, 2, {"unknown option '--only-f'; did you mean --only-failed?"}},
    {"nothing_near",
     {"check", "--frobnicate"},
     2,
     {"plughost check: unknown option '--frobnicate' (see plughost check --help)"},
     {},
     {"did you mean"}},
    {"command_nothing_near", {"paint"}, 2, {"plughost: unknown command 'paint' (see plughost --help)"}, {}, {"did"}},
    // A word that starts with - is an option, before a command too.
    {"dash_word_before_a_command", {"-x"}, 2, {"plughost: unknown option '-x'"}, {}, {"command '"}},
    {"command_option_before_the_command",
     {"--json", "map"},
     2,
     {"plughost: unknown option '--json'; it is an option of map, walk and check, given after the command"},
     {},
     {"command '"}},
    {"top_level_flag_given_a_value", {"--version=2"}, 2, {"plughost: --version takes no value"}, {}, {"command"}},
    // -h is --help.
    {"h_at_the_top", {"-h"}, 0, {}, "usage: plughost [--plugins DIR] COMMAND"},
    {"h_after_a_command", {"check", "-h"}, 0, {}, "usage: plughost check "},
    // Control bytes of what was typed, escaped.
    {"escape_in_a_font_path",
     {"render", "--font", "f\x1b[31m\r.psf", "-o", "out.png", "x"},
     2,
     {"plughost render: font 'f\\x1b[31m\\r.psf' cannot be opened"}},
    {"escape_in_a_command", {"\x1b[2Jdemo"}, 2, {"plughost: unknown command '\\x1b[2Jdemo'"}},
    {"escape_in_an_option", {"demo", "--\x1b]0;title\x07"}, 2, {"unknown option '--\\x1b]0;title\\x07'"}},
    {"tab_and_newline_in_a_value",
     {"map", "--image", "m", "--dirbase", "1\t\n2"},
     2,
     {"--dirbase '1\\t\\n2' is not a number"}},
    {"quote_backslash_and_delete_in_a_value",
     {"render", "--scale", "a'\\\x7f", "x"},
     2,
     {"--scale 'a\\'\\\\\\x7f' is not a number"}},
    // UTF-8 stays as it is; a C1 control (CSI, U+009B) and a byte that is
    // not UTF-8 are shown as bytes.
    {"utf8_kept_c1_and_stray_bytes_escaped",
     {"render", "--scale", "\xc3\xa9\xc2\x9b\xff", "x"},
     2,
     {"--scale '\xc3\xa9\\xc2\\x9b\\xff' is not a number"}},
    // The loader's reason repeats the path: escaped there too.
    {"escape_in_a_plugin_path", {"check", "--mmu", "./\x1b[1mlib.so"}, 2, {"plug-in './\\x1b[1mlib.so'"}},
    // A number: the value as typed once, the range as it was typed.
    {"number_in_hex_past_its_range",
     {"render", "--columns", "0x3e9", "x"},
     2,
     {"plughost render: --columns '0x3e9' is out of range (0x0001 to 0x03e8)"}},
    {"number_in_decimal_past_its_range",
     {"render", "--scale", "0", "x"},
     2,
     {"plughost render: --scale '0' is out of range (1 to 8)"}},
};

class CommandLine : public ScratchTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLine, SaysWhatWasMeantOnOneCleanLine) {
    const LineCase& c = GetParam();
    const ToolRun run = run_plughost(dir, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    if (c.status != 0) {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err_lines().size(), 1u) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
    for (const std::string& part : c.err) {
        EXPECT_NE(run.err.find(part), std::string::npos) << "wanted: " << part << "\n   got: " << run.err;
    }
    for (const std::string& part : c.not_err) {
        EXPECT_EQ(run.err.find(part), std::string::npos) << part << " in " << run.err;
    }
    // Not one byte that a terminal would act on, but the line's end.
    for (size_t i = 0; i < run.err.size(); ++i) {
        const auto b = static_cast<unsigned char>(run.err[i]);
        EXPECT_TRUE((b >= 0x20 && b != 0x7f) || (b == '\n' && i + 1 == run.err.size()))
            << "byte " << int{b} << " at " << i << " of " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, CommandLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& param) { return std::string(param.param.name); });

// check's report heads each library's checks with its path, which is
// input too.
class CheckHeading : public ScratchTest {};

TEST_F(CheckHeading, NamesTheLibraryWithItsControlBytesEscaped) {
    const std::string name = "\x1b[31mmmu\r.so";
    std::filesystem::copy_file(PAGEWARDEN_PATH, dir / name);
    const ToolRun run = run_plughost(dir, {"check", "--mmu", "./" + name, "--only", "dirbase-lanes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("MMU plug-in ./\\x1b[31mmmu\\r.so: 1 check\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
}

}  // namespace
}  // namespace plughost::test
