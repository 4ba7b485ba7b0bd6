// plughost check against the project's plug-ins (every check passes) and
// against an MMU that writes the accessed bit back in the wrong byte order
// (the checks that watch the write-back fail, by name, and only they).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "checks.h"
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

TEST_F(Check, TheProjectsPluginsPassEveryCheck) {
    const ToolRun run = run_plughost(dir, {"check"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const size_t total = contract::mmu_checks().size() + contract::glyph_checks().size();
    EXPECT_EQ(count_lines_starting(run.out, "pass  "), total) << run.out;
    EXPECT_EQ(count_lines_starting(run.out, "FAIL"), 0u) << run.out;
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        EXPECT_NE(run.out.find("pass  " + std::string(c.name) + "\n"), std::string::npos) << c.name;
    }
    for (const contract::GlyphCheck& c : contract::glyph_checks()) {
        EXPECT_NE(run.out.find("pass  " + std::string(c.name) + "\n"), std::string::npos) << c.name;
    }
    EXPECT_NE(run.out.find("all " + std::to_string(total) + " checks pass\n"), std::string::npos) << run.out;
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
    EXPECT_EQ(count_lines_starting(mmu.out, "pass  "), contract::mmu_checks().size()) << mmu.out;
    EXPECT_EQ(mmu.out.find("glyph plug-in"), std::string::npos) << mmu.out;

    const ToolRun glyph = run_plughost(dir, {"check", "--glyph", GLYPHBLIT_PATH});
    EXPECT_EQ(glyph.status, 0) << glyph.out << glyph.err;
    EXPECT_EQ(count_lines_starting(glyph.out, "pass  "), contract::glyph_checks().size()) << glyph.out;
    EXPECT_EQ(glyph.out.find("MMU plug-in"), std::string::npos) << glyph.out;
}

TEST_F(Check, AWriteBackInTheWrongOrderFailsNamingTheRule) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", BROKEN_MMU_PATH});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // The rules about the write-back fail, with the trace where it parts.
    for (const char* name : {"worked-example", "accessed-bit"}) {
        EXPECT_NE(run.out.find(std::string("FAIL  ") + name + ": "), std::string::npos) << name << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("expected write 0x00002c0c"), std::string::npos) << run.out;
    // Rules the copy keeps still pass.
    for (const char* name : {"dirbase-lanes", "dirbase-lane-range", "directory-miss", "table-miss-and-permissions"}) {
        EXPECT_NE(run.out.find(std::string("pass  ") + name + "\n"), std::string::npos) << name << "\n" << run.out;
    }
    // One line per check: the failing ones say where the traces part.
    EXPECT_EQ(count_lines_starting(run.out, "pass  ") + count_lines_starting(run.out, "FAIL  ") + 2,
              static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')))
        << run.out;
    const std::regex summary(R"(\n([0-9]+) of ([0-9]+) checks fail\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, summary)) << run.out;
    EXPECT_EQ(std::stoul(m[1]), count_lines_starting(run.out, "FAIL  "));
    EXPECT_EQ(std::stoul(m[2]), contract::mmu_checks().size());
}

TEST_F(Check, ALibraryThatCrashesFailsThatCheckAndTheRestStillRun) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", CRASHING_MMU_PATH});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("FAIL  address-edges: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the library crashed ("), std::string::npos) << run.out;
    // The checks after it ran, and those that never touch the top address pass.
    EXPECT_NE(run.out.find("pass  no-translation-cache\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pass  accessed-bit\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" of " + std::to_string(contract::mmu_checks().size()) + " checks fail\n"),
              std::string::npos)
        << run.out;
}

TEST_F(Check, VerboseShowsTheWholeReportOfAFailingCheck) {
    const ToolRun run = run_plughost(dir, {"check", "--verbose", "--mmu", BROKEN_MMU_PATH});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("      expected trace:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("      actual trace:\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace plughost::test
