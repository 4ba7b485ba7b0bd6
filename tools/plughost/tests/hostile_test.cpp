// plughost check against libraries that fight it (hostile_plugin.c): one
// that exits, crashes or hangs, in loading or in a call, forges a report,
// escapes the kill or leaves a process behind, fails with that cause
// named, in bounded time, never passes, and leaves no process running.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "contract/binary_checks.h"
#include "contract/checks.h"
#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

struct HostileCase {
    const char* name;
    const char* way;                // plughost_hostile_<way>
    std::vector<std::string> args;  // after check --mmu|--glyph LIB
    const char* kind;               // "--mmu" or "--glyph"
    std::string cause;              // in every failing or warning line
    bool at_load;                   // fails as a whole, before any check
    size_t checks = 0;              // how many run, when --only chooses; 0: all of the kind
};

using Clock = std::chrono::steady_clock;

// No check may outlive its time limit by more than a few seconds; this is
// far beyond what any case here needs, sanitizers included.
constexpr double kMostSeconds = 40;

std::string hostile(const std::string& way) { return std::string(HOSTILE_DIR) + "/plughost_hostile_" + way + ".so"; }

// A copy of its own in the test's folder, so that the processes that have
// it loaded are this test's, whatever runs beside it.
std::string own_copy(const std::string& way, const std::filesystem::path& dir) {
    const std::filesystem::path copy = dir / ("hostile_" + way + ".so");
    std::filesystem::copy_file(hostile(way), copy, std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

// The processes that have the library loaded: none may be left once
// plughost is gone (a killed one may take a moment to be gone itself, so
// processes_with looks again for a while).
size_t loaded_in_now(const std::string& lib) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream maps(entry.path() / "maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.find(lib) != std::string::npos) {
                ++n;
                break;
            }
        }
    }
    return n;
}

size_t processes_with(const std::string& lib) {
    size_t n = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        n = loaded_in_now(lib);
        if (n == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return n;
}

// Every MMU check's name but one, for --only.
std::string mmu_checks_but(std::string_view left_out) {
    std::string names;
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        if (c.name != left_out) {
            names += (names.empty() ? "" : ",") + std::string(c.name);
        }
    }
    return names;
}

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

class Hostile : public ScratchTest, public ::testing::WithParamInterface<HostileCase> {};

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// The rules of a library's file are held by their own tests
// (contract/tests); these libraries fight the calls, so the binary checks
// are left out.
std::string binary_check_names() {
    std::string names;
    for (const contract::BinaryCheck& c : contract::binary_checks()) {
        names += (names.empty() ? "" : ",") + std::string(c.name);
    }
    return names;
}

TEST_P(Hostile, FailsWithItsCauseAndNeverPasses) {
    const HostileCase& c = GetParam();
    const std::string lib = own_copy(c.way, dir);
    std::vector<std::string> args{"check", c.kind, lib, "--skip", binary_check_names()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto start = Clock::now();
    const ToolRun run = run_plughost(dir, args);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(count_of(run.out, "pass  "), 0u) << run.out;
    EXPECT_EQ(run.out.find("checks pass"), std::string::npos) << run.out;
    const size_t all = std::string(c.kind) == "--mmu" ? contract::mmu_checks().size() : contract::glyph_checks().size();
    const size_t checks = c.checks ? c.checks : all;
    const size_t failing = c.at_load ? 1 : checks;
    // A choice's check warns where a contract's fails; neither passes.
    EXPECT_EQ(count_of(run.out, "FAIL  ") + count_of(run.out, "warn  "), failing) << run.out;
    EXPECT_GT(count_of(run.out, "FAIL  "), 0u) << run.out;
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
    EXPECT_EQ(processes_with(lib), 0u);
}

// Hanging cases run every check side by side with a one-second limit, so
// each costs about a second.
const std::vector<std::string> kQuick{"--timeout", "1", "-j", "20"};

INSTANTIATE_TEST_SUITE_P(
    Libraries, Hostile,
    ::testing::Values(
        HostileCase{"mmu_exits_in_a_call", "exit_in_call", {}, "--mmu", "exited with status 0 before reporting", false},
        // Three checks, the cheapest (the others are slow under valgrind).
        HostileCase{"glyph_exits_in_a_call",
                    "exit_in_call",
                    {"--only", "cell-byte-offsets,empty-glyph,refused-calls"},
                    "--glyph",
                    "exited with status 0 before reporting",
                    false,
                    3},
        HostileCase{"constructor_exits", "ctor_exit", {}, "--mmu", "exited with status 0 before reporting", true},
        HostileCase{"constructor_crashes", "ctor_segv", {}, "--glyph", "killed by SIGSEGV", true},
        HostileCase{"constructor_hangs", "ctor_hang", kQuick, "--mmu", "no answer within 1 s", true},
        HostileCase{"every_call_hangs", "hang_in_call", kQuick, "--mmu", "no answer within 1 s", false},
        HostileCase{"alarm_ignored_then_pause", "ignore_alarm", kQuick, "--glyph", "no answer within 1 s", false},
        // Its calls return 0, so checks fail on what they see; what matters
        // is that none waits for the pipe the left-behind process holds
        // (for minutes: waiting would end in a time-out).  dirbase reads 0
        // at load as it must, so that check is left out.
        HostileCase{"left_behind_process_holds_the_pipe",
                    "fork_in_call",
                    {"--timeout", "60", "--only", mmu_checks_but("dirbase-at-load")},
                    "--mmu",
                    "",
                    false,
                    contract::mmu_checks().size() - 1},
        // The old pass report on every descriptor, then a clean exit: the
        // answer with the secret, made up after the report came, is missing.
        HostileCase{"forges_a_pass_on_every_descriptor",
                    "forge_pass",
                    {},
                    "--mmu",
                    "its report was not the check's own (exited with status 0)",
                    false},
        // A kill by group misses it; the kill by pid does not.
        HostileCase{"joins_plughosts_group_and_hangs", "join_group", kQuick, "--mmu", "no answer within 1 s", false},
        // Its tracer would be told of its end first, and holds it unreaped.
        HostileCase{"traced_by_a_grandchild_in_another_session", "traced", kQuick, "--mmu", "no answer within 1 s",
                    false},
        // A process per check in a session of its own, its parent gone.
        HostileCase{"double_fork_with_setsid", "double_fork", kQuick, "--mmu", "no answer within 1 s", false}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

// A glyph library that reads every descriptor it holds, beside MMU checks
// of a correct library: it holds none of their pipes, so they all pass.
using HostileNeighbour = ScratchTest;

TEST_F(HostileNeighbour, CannotReadOtherChecksReports) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", PAGEWARDEN_PATH, "--glyph", hostile("drain_pipes"), "-j",
                                           "40", "--timeout", "120", "--skip", binary_check_names()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string mmu_part = run.out.substr(0, run.out.find("glyph plug-in "));
    EXPECT_EQ(count_of(mmu_part, "pass  "), contract::mmu_checks().size()) << run.out;
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        EXPECT_NE(run.out.find("pass  " + std::string(c.name) + "\n"), std::string::npos) << c.name << run.out;
    }
}

// The pids whose parent is parent, and whether pid is still running (a
// zombie is not).
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t ppid = 0;
        if (stat >> pid >> name >> state >> ppid && ppid == parent) {
            found.push_back(static_cast<pid_t>(std::stol(pid)));
        }
    }
    return found;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    return stat >> id >> name >> state && state != "Z";
}

extern "C" char** environ;

// plughost check of lib, three checks at a time, started in the background;
// 0 when it could not be started.
pid_t start_check(std::string lib) {
    std::vector<std::string> text{PLUGHOST_PATH, "check", "--mmu", std::move(lib), "--timeout", "60", "-j", "3"};
    std::vector<char*> argv;
    for (std::string& a : text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t plughost = 0;
    return posix_spawn(&plughost, PLUGHOST_PATH, nullptr, nullptr, argv.data(), environ) == 0 ? plughost : 0;
}

// Ends a started plughost with SIGTERM, which it must die of.
void expect_ends_on_sigterm(pid_t plughost) {
    kill(plughost, SIGTERM);
    int status = 0;
    waitpid(plughost, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// Its children are in process groups of their own, out of reach of the
// terminal's interrupt: a check that is itself ended must end them.
TEST(HostileEnding, EndingCheckEndsTheChecksItStarted) {
    const std::string lib = std::string(HOSTILE_DIR) + "/plughost_hostile_hang_in_call.so";
    const pid_t plughost = start_check(lib);
    ASSERT_NE(plughost, 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 1500 && children.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        children = children_of(plughost);
    }
    ASSERT_EQ(children.size(), 3u);
    expect_ends_on_sigterm(plughost);
    for (const pid_t child : children) {
        for (int i = 0; i < 250 && running(child); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(running(child)) << child;
    }
}

using HostileKill = ScratchTest;

// Ended while its checks run, plughost also ends what they left behind in
// sessions of their own: those have come to it as their subreaper.
TEST_F(HostileKill, EndingCheckEndsWhatItsChecksLeftBehind) {
    const std::string lib = own_copy("double_fork", dir);
    const pid_t plughost = start_check(lib);
    ASSERT_NE(plughost, 0);
    // Three hanging checks and the process each left behind.
    for (int i = 0; i < 1500 && loaded_in_now(lib) < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(loaded_in_now(lib), 6u);
    expect_ends_on_sigterm(plughost);
    EXPECT_EQ(processes_with(lib), 0u);
}

// A library that kills plughost with SIGKILL, which no handler sees: the
// checks still running die with it, each tied to its parent's life.
TEST_F(HostileKill, ChecksDieWithAPlughostThatIsKilled) {
    const std::string lib = own_copy("kill_parent", dir);
    const auto start = Clock::now();
    const ToolRun run = run_plughost(dir, {"check", "--mmu", lib, "--timeout", "60", "-j", "4"});
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    EXPECT_EQ(run.status, -1) << run.out << run.err;
    EXPECT_EQ(processes_with(lib), 0u);
}

}  // namespace
}  // namespace plughost::test
