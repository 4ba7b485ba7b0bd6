// plughost check against the project's plug-ins (every check passes) and
// against an MMU that writes the accessed bit back in the wrong byte order
// (the checks that watch the write-back fail, by name, and only they).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "contract/binary_checks.h"
#include "contract/checks.h"
#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

using Check = ScratchTest;

size_t count_lines_starting(const std::string& text, const std::string& prefix) {
    size_t n = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        n += line.rfind(prefix, 0) == 0;
    }
    return n;
}

// Each kind's checks in plughost's list: its calls', then the binary ones.
const size_t kMmuListed = contract::mmu_checks().size() + contract::binary_checks().size();
const size_t kGlyphListed = contract::glyph_checks().size() + contract::binary_checks().size();

// The binary rules' warnings that they cannot be applied.
size_t waived(const std::string& text) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        n += line.rfind("warn  ", 0) == 0 && line.find(contract::not_checked_prefix) != std::string::npos;
    }
    return n;
}

// Passes, and the binary rules that say they cannot be applied (a sanitized
// build's plug-ins need its runtime; under Valgrind allocation is not
// counted): warnings that name no fault of the plug-in.
size_t passed(const std::string& text) { return count_lines_starting(text, "pass  ") + waived(text); }

TEST_F(Check, TheProjectsPluginsPassEveryCheck) {
    const ToolRun run = run_plughost(dir, {"check"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const size_t total = kMmuListed + kGlyphListed;
    EXPECT_EQ(passed(run.out), total) << run.out;
    EXPECT_EQ(count_lines_starting(run.out, "FAIL"), 0u) << run.out;
    // A pass line may go on to say which cases could not be tried here, or
    // that its watch cannot be set here (under Valgrind, say).
    const auto passes = [&](std::string_view name) {
        const std::string line = "pass  " + std::string(name);
        return run.out.find(line + "\n") != std::string::npos ||
               run.out.find(line + " (not all tried here: ") != std::string::npos ||
               run.out.find(line + " (not checked here: ") != std::string::npos;
    };
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        EXPECT_TRUE(passes(c.name)) << c.name;
    }
    for (const contract::GlyphCheck& c : contract::glyph_checks()) {
        EXPECT_TRUE(passes(c.name)) << c.name;
    }
    for (const contract::BinaryCheck& c : contract::binary_checks()) {
        EXPECT_EQ(count_lines_starting(run.out, "FAIL  " + std::string(c.name)), 0u) << c.name;
    }
    EXPECT_NE(run.out.find("all " + std::to_string(total) + " checks pass"), std::string::npos) << run.out;
}

TEST_F(Check, PluginsAreFoundInTheFolderGiven) {
    const ToolRun run = run_plughost(dir, {"--plugins", PLUGIN_DIR, "check"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("MMU plug-in ") + PLUGIN_DIR + "/libpagewarden.so: "), std::string::npos)
        << run.out;
    // After the command works as well as before it.
    const ToolRun after = run_plughost(dir, {"check", "--plugins", dir.string()});
    EXPECT_EQ(after.status, 2);
    EXPECT_NE(after.err.find("plug-in '" + (dir / "libpagewarden.so").string() + "' cannot be loaded"),
              std::string::npos)
        << after.err;
}

TEST_F(Check, NamedLibrariesAreCheckedAlone) {
    const ToolRun mmu = run_plughost(dir, {"check", "--mmu", PAGEWARDEN_PATH});
    EXPECT_EQ(mmu.status, 0) << mmu.out << mmu.err;
    EXPECT_EQ(passed(mmu.out), kMmuListed) << mmu.out;
    EXPECT_EQ(mmu.out.find("glyph plug-in"), std::string::npos) << mmu.out;

    const ToolRun glyph = run_plughost(dir, {"check", "--glyph", GLYPHBLIT_PATH});
    EXPECT_EQ(glyph.status, 0) << glyph.out << glyph.err;
    EXPECT_EQ(passed(glyph.out), kGlyphListed) << glyph.out;
    EXPECT_EQ(glyph.out.find("MMU plug-in"), std::string::npos) << glyph.out;
}

// No process has room for a frame of 2^31 - 1 by 2^31 - 1 pixels: the check
// passes on what it could try and says what it could not, in both forms.
TEST_F(Check, APassSaysWhichCasesCouldNotBeTriedHere) {
    const ToolRun text = run_plughost(dir, {"check", "--glyph", GLYPHBLIT_PATH, "--only", "huge-frames"});
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("pass  huge-frames (not all tried here: "), std::string::npos) << text.out;

    const ToolRun json = run_plughost(dir, {"check", "--glyph", GLYPHBLIT_PATH, "--only", "huge-frames", "--json"});
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    // One string a case, in a list.
    const size_t skipped = json.out.find("\"skipped\": [\"");
    EXPECT_NE(skipped, std::string::npos) << json.out;
    EXPECT_NE(json.out.find("frame 2147483647 x 2147483647: ", skipped), std::string::npos) << json.out;
}

TEST_F(Check, AWriteBackInTheWrongOrderFailsNamingTheRule) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", BROKEN_MMU_PATH});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // The rules about the write-back fail, with the trace where it parts.
    for (const char* name : {"attribute-page-write", "accessed-bit"}) {
        EXPECT_NE(run.out.find(std::string("FAIL  ") + name + ": "), std::string::npos) << name << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("expected write 0x00002c0c"), std::string::npos) << run.out;
    // Rules the copy keeps still pass.
    for (const char* name : {"dirbase-lanes", "dirbase-lane-range", "directory-miss", "table-miss-and-permissions"}) {
        EXPECT_NE(run.out.find(std::string("pass  ") + name + "\n"), std::string::npos) << name << "\n" << run.out;
    }
    // One line per check, the failing ones with their first case indented
    // below: nothing else but the heading, what the checks ran under and
    // the summary.
    EXPECT_EQ(count_lines_starting(run.out, "containment: "), 1u) << run.out;
    EXPECT_EQ(count_lines_starting(run.out, "pass  ") + count_lines_starting(run.out, "FAIL  ") +
                  count_lines_starting(run.out, "warn  ") + count_lines_starting(run.out, "      ") + 3,
              static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')))
        << run.out;
    // The traces side by side, marked where they part.
    EXPECT_NE(run.out.find("        >  9 write 0x00002c0c data=0x000000f7 flags=0x00000000  write 0x00002c0f"),
              std::string::npos)
        << run.out;
    const std::regex summary(R"(\n([0-9]+) of ([0-9]+) checks fails?(, [0-9]+ warns?)?\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, summary)) << run.out;
    EXPECT_EQ(std::stoul(m[1]), count_lines_starting(run.out, "FAIL  "));
    EXPECT_EQ(std::stoul(m[2]), kMmuListed);
}

// The FAIL line names the first case and its first difference; the lines
// below go on from there instead of saying it again.
TEST_F(Check, AFailLineIsNotRepeatedBelowIt) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", BROKEN_MMU_PATH, "--only", "accessed-bit"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string heading = "first read of a page (address 0x00c03456, data 0x00000000, flags 0x00000001)";
    const std::string first = "call 9: expected write 0x00002c0c data=0x0000001f";
    EXPECT_NE(run.out.find("FAIL  accessed-bit: "), std::string::npos) << run.out;
    for (const std::string& text : {heading, first}) {
        EXPECT_EQ(count_lines_starting(run.out, "FAIL  accessed-bit: "), 1u) << run.out;
        const size_t at = run.out.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << run.out;
        EXPECT_EQ(run.out.find(text, at + 1), std::string::npos) << text << "\n" << run.out;
    }
    // The traces still follow, with their heads.
    EXPECT_NE(run.out.find("             expected                                           actual"), std::string::npos)
        << run.out;
}

TEST_F(Check, ALibraryThatCrashesFailsThatCheckAndTheRestStillRun) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", CRASHING_MMU_PATH});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("FAIL  address-edges: "), std::string::npos) << run.out;
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex("FAIL  address-edges: .*; killed by SIG[A-Z]+ before reporting, in case "
                                              "'read of 0xffffffff', during eZ80cpummuki\\(address 0xffffffff, ")))
        << run.out;
    // The checks after it ran, and those that never touch the top address pass.
    EXPECT_NE(run.out.find("pass  no-translation-cache\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pass  accessed-bit\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" of " + std::to_string(kMmuListed) + " checks fail"), std::string::npos) << run.out;
}

TEST_F(Check, VerboseShowsTheWholeReportOfAFailingCheck) {
    const ToolRun run = run_plughost(dir, {"check", "--verbose", "--mmu", BROKEN_MMU_PATH});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Every case, not only the first: the second write-back check's cases too.
    const ToolRun brief = run_plughost(dir, {"check", "--mmu", BROKEN_MMU_PATH});
    EXPECT_GT(count_lines_starting(run.out, "             expected"),
              count_lines_starting(brief.out, "             expected"))
        << run.out;
    EXPECT_NE(brief.out.find("--verbose shows them"), std::string::npos) << brief.out;
    EXPECT_EQ(run.out.find("--verbose shows them"), std::string::npos) << run.out;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// --verbose lists every case that differed, not the first six: this copy's
// reversed write-back differs in each of wrap-physical's ten accesses, and
// each case is listed once, in the text and in the JSON message alike.
// The short form keeps to the first.  Past the cases a check records in
// full, the rest are counted.
TEST_F(Check, VerboseListsEveryDifferingCase) {
    const std::vector<std::string> only = {"check", "--mmu", BROKEN_MMU_PATH, "--only", "wrap-physical"};
    const auto with = [&](const std::string& option) {
        std::vector<std::string> args = only;
        args.push_back(option);
        return run_plughost(dir, args);
    };
    const ToolRun verbose = with("--verbose");
    const ToolRun brief = run_plughost(dir, only);
    const ToolRun json = with("--json");
    const std::string heading = "      step 9, physical address: frame 0xfffff000 | offset ";
    EXPECT_EQ(verbose.status, 1) << verbose.out << verbose.err;
    size_t cases = 0;
    for (const char* offset : {"0x00000000", "0x00000001", "0x00000800", "0x00000ffe", "0x00000fff"}) {
        for (const char* entry : {"0xfffff007", "0xfffff0e7"}) {
            const std::string line = heading + offset + ", entry " + entry + ", ";
            EXPECT_EQ(count_lines_starting(verbose.out, line), 1u) << line << "\n" << verbose.out;
            cases += count_lines_starting(verbose.out, line);
        }
    }
    EXPECT_EQ(cases, 10u);
    EXPECT_EQ(count_lines_starting(verbose.out, heading), 10u) << verbose.out;
    EXPECT_EQ(count_of(json.out, "step 9, physical address: frame"), 10u) << json.out;
    for (const ToolRun* run : {&verbose, &json}) {
        EXPECT_EQ(run->out.find("not shown"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("not recorded"), std::string::npos) << run->out;
    }
    // The first case's heading is on the FAIL line, and no other case is
    // below it.
    EXPECT_EQ(count_lines_starting(brief.out, heading), 0u) << brief.out;
    EXPECT_EQ(count_of(brief.out, "step 9, physical address: frame"), 1u) << brief.out;
    EXPECT_NE(brief.out.find("more lines about other cases; --verbose shows them)"), std::string::npos) << brief.out;

    // Each of 256 entry bytes with each access kind differs: 64 in full,
    // the rest counted.
    const ToolRun many =
        run_plughost(dir, {"check", "--mmu", BROKEN_MMU_PATH, "--only", "every-table-entry-byte", "--verbose"});
    EXPECT_EQ(count_lines_starting(many.out, "      entry low byte "), contract::CheckResult::kMostCases) << many.out;
    const std::smatch counted = [&] {
        std::smatch m;
        std::regex_search(many.out, m, std::regex(R"(\n      \(([0-9]+) more differing cases, not recorded\)\n)"));
        return m;
    }();
    ASSERT_FALSE(counted.empty()) << many.out;
    EXPECT_GT(std::stoul(counted[1].str()), 0u);
}

// The options CI and plug-in authors use, each on a library that shows
// what it does.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> present;  // in standard output, or for status 2 standard error
    std::vector<std::string> absent;   // in standard output
    size_t outcome_lines;              // "pass  " and "FAIL  " lines
};

std::ostream& operator<<(std::ostream& out, const OptionCase& c) { return out << c.name; }

class CheckOptions : public ScratchTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(CheckOptions, DoWhatTheySay) {
    const OptionCase& c = GetParam();
    const ToolRun run = run_plughost(dir, c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.present) {
        EXPECT_NE((c.status == 2 ? run.err : run.out).find(text), std::string::npos) << text << "\n"
                                                                                     << run.out << run.err;
    }
    for (const std::string& text : c.absent) {
        EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
    // A binary rule that cannot be applied here (a sanitized build's
    // plug-in, allocation under Valgrind) warns so: among the passes that
    // --only-failed hides, it is still shown.
    const bool passes_hidden = std::find(c.args.begin(), c.args.end(), "--only-failed") != c.args.end();
    EXPECT_EQ(count_lines_starting(run.out, "pass  ") + count_lines_starting(run.out, "FAIL  ") +
                  count_lines_starting(run.out, "warn  ") - (passes_hidden ? waived(run.out) : 0),
              c.outcome_lines)
        << run.out;
}

const size_t kMmuChecks = kMmuListed;

std::string hostile(const char* way) { return std::string(HOSTILE_DIR) + "/plughost_hostile_" + way + ".so"; }

// Bad input after the options still gives the document CI waits for, with
// the error in it, in a process of its own or in plughost's.
TEST_F(Check, BadInputStillGivesTheJsonDocumentWithTheError) {
    const std::string missing = (dir / "no-such-library.so").string();
    for (const bool in_process : {false, true}) {
        std::vector<std::string> args{"check", "--json", "--mmu", missing};
        if (in_process) {
            args.push_back("--in-process");
        }
        const ToolRun run = run_plughost(dir, args);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.out.rfind("{\n  \"plughost\": ", 0), 0u) << in_process << run.out;
        EXPECT_NE(run.out.find("\"error\": \"plug-in '" + missing + "' cannot be loaded"), std::string::npos)
            << in_process << run.out;
        EXPECT_NE(run.err.find("cannot be loaded"), std::string::npos) << run.err;
    }
}

// A watch that cannot be set says so once, with its reason and how
// plughost gives each check one: the words come from the result's field,
// written by one renderer, not from the watch and the report both.
TEST_F(Check, AWatchThatCannotBeSetSaysSoOnce) {
    const ToolRun run = run_plughost(dir, {"check", "--in-process", "--mmu", PAGEWARDEN_PATH, "--only", "no-io"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const size_t line = run.out.find("\npass  no-io (not checked here: ");
    ASSERT_NE(line, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("not checked here", line + 24), std::string::npos) << run.out;
}

// The reports' digest is taken only of a regular file, and only under its
// cap: a file that is not one, or a sparse 5 GiB one, ends the run at once
// with the error and the reason the digest was not taken, never blocking
// or hashing.
TEST_F(Check, TheDigestIsNotTakenOfAFileThatCannotBeALibrary) {
    ASSERT_EQ(mkfifo((dir / "fifo.so").c_str(), 0600), 0);
    std::ofstream(dir / "sparse.so", std::ios::binary).flush();
    std::filesystem::resize_file(dir / "sparse.so", uintmax_t{5} << 30);
    struct Case {
        const char* path;
        const char* error;
        const char* not_taken;
    };
    const Case cases[] = {
        {"fifo.so", "it is a FIFO, not a regular file", "the file is a FIFO, not a regular file"},
        {"/dev/zero", "it is a character device", "the file is a character device, not a regular file"},
        {"sparse.so", "invalid ELF header", "the file is 5368709120 bytes, more than the 268435456 a digest reads"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_plughost(dir, {"check", "--json", "--mmu", c.path}, {}, 60);
        ASSERT_FALSE(run.overran) << c.path;
        EXPECT_EQ(run.status, 2) << c.path << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("\"sha256\": \"\", \"sha256_not_taken\": \"" + std::string(c.not_taken) + "\""),
                  std::string::npos)
            << run.out;
    }
}

// A library named without a folder is the file of that name here, for the
// first loading as for every check: a data symbol under an export's name is
// refused as bad input however the path is written, never called.
TEST_F(Check, ADataExportIsRefusedHoweverThePathIsWritten) {
    for (const std::string path : {"plughost_hostile_data_export.so", "./plughost_hostile_data_export.so"}) {
        const ToolRun run = run_plughost(HOSTILE_DIR, {"check", "--glyph", path});
        EXPECT_EQ(run.status, 2) << path << "\n" << run.out << run.err;
        EXPECT_EQ(run.out, "") << path;
        EXPECT_EQ(run.err, "plughost check: glyph plug-in " + path + ": export 'glyphblit' is not a function\n");
    }
}

// A hang names the call that never came back.
TEST_F(Check, ATimeOutNamesTheCallInProgress) {
    const ToolRun run =
        run_plughost(dir, {"check", "--mmu", hostile("hang_in_call"), "--only", "dirbase-lanes", "--timeout", "3"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Three seconds: a first loading in its sandbox takes more than one
    // under Valgrind on a loaded machine.
    EXPECT_NE(run.out.find("FAIL  dirbase-lanes: control-register lanes 0-3 read and write the bytes of dirbase and "
                           "call nothing; no answer within 3 s, during eZ80cpummuki_init(a bus function, a fault "
                           "function)\n"),
              std::string::npos)
        << run.out;
}

// A glyph painter that paints nothing keeps the empty-glyph rule and breaks
// clipping, which is this project's choice, not the contract's.
const std::vector<std::string> kChoiceBroken{"check", "--glyph", hostile("does_nothing"), "--only",
                                             "clipped-cells,empty-glyph"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CheckOptions,
    ::testing::Values(
        OptionCase{"only_runs_the_named_checks",
                   {"check", "--mmu", BROKEN_MMU_PATH, "--only", "attribute-page-write,dirbase-lanes"},
                   1,
                   {"FAIL  attribute-page-write: ", "pass  dirbase-lanes\n", "1 of 2 checks fails\n"},
                   {"accessed-bit"},
                   2},
        OptionCase{"skip_leaves_them_out",
                   {"check", "--mmu", BROKEN_MMU_PATH, "--skip",
                    "attribute-page-write,independent-permissions,accessed-bit,entry-bytes-only,address-edges,"
                    "every-table-entry-byte,wrap-directory-entry,wrap-entry-bytes,wrap-table-entry,wrap-physical,"
                    "every-directory-slot,every-table-slot,random-differential,entry-read-order,callback-rebinding,"
                    "callback-dirbase,no-translation-cache"},
                   0,
                   {"all " + std::to_string(kMmuChecks - 17) + " checks pass"},
                   {"FAIL"},
                   kMmuChecks - 17},
        OptionCase{"only_failed_hides_the_passes",
                   {"check", "--mmu", BROKEN_MMU_PATH, "--only-failed"},
                   1,
                   {"FAIL  accessed-bit: ", " of " + std::to_string(kMmuChecks) + " checks fail"},
                   {"pass  "},
                   16},
        OptionCase{"in_process_reports_as_children_do",
                   {"check", "--in-process", "--mmu", BROKEN_MMU_PATH},
                   1,
                   {"FAIL  accessed-bit: ", "pass  dirbase-lanes\n",
                    // and 2 warn, more where a binary rule cannot be applied
                    "14 of " + std::to_string(kMmuChecks) + " checks fail, "},
                   {},
                   kMmuChecks},
        OptionCase{"list_names_each_check_with_its_rule",
                   {"check", "--list"},
                   0,
                   // The names' column as wide as the longest, and two more.
                   {"attribute-page-write          mmu   contract a write through an attribute page",
                    "cell-byte-offsets             glyph contract cell (2,1) of a 12 x 10 buffer",
                    "clipped-cells                 glyph choice   ",
                    "\nrandom-clipped-against-model  glyph choice   glyphblit also paints random cells"},
                   {"worked-example"},
                   0},
        OptionCase{"frame_buffer_bytes_around_the_first_wrong_pixel",
                   {"check", "--glyph", hostile("does_nothing"), "--only", "cell-byte-offsets"},
                   1,
                   {"memory row 1 around the first wrong pixel:\n", "  pixel     6       7       8      >9       10",
                    "  expected  000000  000000  000000  a1b2c3  000000", "  actual    000000  000000  000000  000000"},
                   {},
                   1},
        OptionCase{"a_choice_not_kept_warns_and_passes",
                   kChoiceBroken,
                   0,
                   {"warn  clipped-cells: ", "pass  empty-glyph\n", "all 2 checks pass, 1 with a warning\n"},
                   {"FAIL"},
                   2},
        OptionCase{"strict_fails_a_choice_not_kept",
                   with(kChoiceBroken, {"--strict"}),
                   1,
                   {"FAIL  clipped-cells: ", "pass  empty-glyph\n", "1 of 2 checks fails\n"},
                   {"warn"},
                   2},
        // A crash where the contract leaves the choice open is what the
        // library does there: a warning, with what happened.
        OptionCase{"a_choice_whose_child_dies_warns_with_how",
                   {"check", "--glyph", hostile("exit_in_call"), "--only", "refused-calls"},
                   0,
                   // with the case it was in, and the call's arguments
                   {"warn  refused-calls: ",
                    "; exited with status 0 before reporting, in case 'width 0', during glyphblit(width 0, height 8, x "
                    "0, y 0, code 0, color 0xffffffff)\n",
                    "the one check passes, 1 with a warning\n"},
                   {"FAIL"},
                   1},
        OptionCase{
            "only_failed_leaves_passes_out_of_the_json",
            with(kChoiceBroken, {"--json", "--only-failed"}),
            0,
            {"\"name\": \"clipped-cells\"", "\"result\": \"warn\"", "\"profile\": \"contract\"", "\"passed\": 1,"},
            {"\"empty-glyph\""},
            0},
        // What the library prints goes to standard error, not into the
        // document, when the checks run in plughost's own process.
        OptionCase{"in_process_json_keeps_the_librarys_printing_out",
                   {"check", "--in-process", "--json", "--glyph", hostile("prints"), "--only", "cell-byte-offsets"},
                   1,  // it paints nothing
                   {"{\n  \"plughost\": ", "\"name\": \"cell-byte-offsets\", "},
                   {"\"printf\"", "\"write\""},
                   0},
        OptionCase{"a_data_symbol_export_is_not_a_function",
                   {"check", "--glyph", hostile("data_export")},
                   2,
                   {"export 'glyphblit' is not a function"},
                   {},
                   0},
        OptionCase{"an_unknown_check_name_is_bad_input",
                   {"check", "--only", "worked-example"},
                   2,
                   {"no check is called 'worked-example' (see plughost check --list)"},
                   {},
                   0},
        OptionCase{"a_zero_timeout_is_bad_input", {"check", "--timeout", "0"}, 2, {"--timeout '0'"}, {}, 0}),
    [](const ::testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace plughost::test
