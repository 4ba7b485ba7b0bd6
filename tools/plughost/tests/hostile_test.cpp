// plughost check against libraries that fight it (hostile_plugin.c): one
// that exits, crashes or hangs, in loading or in a call, or leaves a
// process behind holding the result pipe, fails with that cause named, in
// bounded time, and never passes.
#include <gtest/gtest.h>

#include "checks.h"
#include "run_tool.h"
#include "test_files.h"

namespace plughost_test {
namespace {

struct HostileCase {
    const char* name;
    const char* way;                 // plughost_hostile_<way>
    std::vector<std::string> args;   // after check --mmu|--glyph LIB
    const char* kind;                // "--mmu" or "--glyph"
    std::string cause;               // in every failing line
    bool at_load;                    // fails as a whole, before any check
    size_t checks = 0;               // how many run, when --only chooses; 0: all of the kind
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

class Hostile : public ScratchTest, public ::testing::WithParamInterface<HostileCase> {};

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

TEST_P(Hostile, FailsWithItsCauseAndNeverPasses) {
    const HostileCase& c = GetParam();
    const std::string lib = std::string(HOSTILE_DIR) + "/plughost_hostile_" + c.way + ".so";
    std::vector<std::string> args{"check", c.kind, lib};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = run_plughost(dir, args);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(count_of(run.out, "pass  "), 0u) << run.out;
    EXPECT_EQ(run.out.find("checks pass"), std::string::npos) << run.out;
    const size_t all = std::string(c.kind) == "--mmu" ? contract::mmu_checks().size()
                                                      : contract::glyph_checks().size();
    const size_t checks = c.checks ? c.checks : all;
    const size_t failing = c.at_load ? 1 : checks;
    EXPECT_EQ(count_of(run.out, "FAIL  "), failing) << run.out;
    if (c.at_load) {
        EXPECT_NE(run.out.find("FAIL  load: "), std::string::npos) << run.out;
    }
    if (!c.cause.empty()) {
        EXPECT_EQ(count_of(run.out, c.cause), failing) << run.out;
    }
    // Nothing waited for a time-out that it should have seen end sooner.
    if (c.cause.find("no answer") == std::string::npos) {
        EXPECT_EQ(run.out.find("no answer within"), std::string::npos) << run.out;
    }
}

// Hanging cases run every check side by side with a one-second limit, so
// each costs about a second.
const std::vector<std::string> kQuick{"--timeout", "1", "-j", "20"};

INSTANTIATE_TEST_SUITE_P(
    Libraries, Hostile,
    ::testing::Values(
        HostileCase{"mmu_exits_in_a_call", "exit_in_call", {}, "--mmu", "exited with status 0 before reporting", false},
        // Three checks, the cheapest (the others are slow under valgrind).
        HostileCase{"glyph_exits_in_a_call", "exit_in_call", {"--only", "cell-byte-offsets,empty-glyph,refused-calls"},
                    "--glyph", "exited with status 0 before reporting", false, 3},
        HostileCase{"constructor_exits", "ctor_exit", {}, "--mmu", "exited with status 0 before reporting", true},
        HostileCase{"constructor_crashes", "ctor_segv", {}, "--glyph", "killed by SIGSEGV", true},
        HostileCase{"constructor_hangs", "ctor_hang", kQuick, "--mmu", "no answer within 1 s", true},
        HostileCase{"every_call_hangs", "hang_in_call", kQuick, "--mmu", "no answer within 1 s", false},
        HostileCase{"alarm_ignored_then_pause", "ignore_alarm", kQuick, "--glyph", "no answer within 1 s", false},
        // Its calls return 0, so checks fail on what they see; what matters
        // is that none waits for the pipe the left-behind process holds
        // (for minutes: waiting would end in a time-out).
        HostileCase{"left_behind_process_holds_the_pipe", "fork_in_call", {"--timeout", "60"}, "--mmu", "", false}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace plughost_test
