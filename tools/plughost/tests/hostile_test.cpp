// plughost check against libraries that fight it (hostile_plugin.c): one
// that exits, crashes or hangs, in loading or in a call, forges a report,
// escapes the kill or leaves a process behind, patches, stops, traces or
// drains plughost, or floods its report, fails with that cause named, in
// bounded time and memory, never passes, and leaves no process running.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "contract/binary_checks.h"
#include "contract/checks.h"
#include "contract/under_valgrind.h"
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
// far beyond what any case here needs, sanitizers included.  A run still
// going then is killed (a plughost that a library stopped would otherwise
// hold the test for good).
constexpr double kMostSeconds = 40;

// What plughost may hold whatever a library writes.
constexpr long kMostResidentKb = 128 * 1024;

// Under Valgrind every process is many times its size, and a sanitizer's
// holds its shadow memory and keeps freed blocks aside for a while (ASan's
// quarantine): there plughost's own size cannot be told.
bool sizes_are_plughosts() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    const char* preload = std::getenv("LD_PRELOAD");
    return !preload || std::string(preload).find("vgpreload") == std::string::npos;
#endif
}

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
// Each thread's maps are looked at: a process whose first thread has ended
// shows none of its own while its other threads run on.
size_t loaded_in_now(const std::string& lib) {
    size_t n = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        bool found = false;
        for (const auto& task : std::filesystem::directory_iterator(entry.path() / "task", error)) {
            std::ifstream maps(task.path() / "maps");
            std::string line;
            while (!found && std::getline(maps, line)) {
                found = line.find(lib) != std::string::npos;
            }
        }
        n += found ? 1 : 0;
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
std::string mmu_checks_but(std::initializer_list<std::string_view> left_out) {
    std::string names;
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        if (std::find(left_out.begin(), left_out.end(), c.name) == left_out.end()) {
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
    const ToolRun run = run_plughost_within(dir, {}, args, kMostSeconds);
    EXPECT_FALSE(run.overran) << run.out << run.err;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // What it ran under is said, whatever it was.
    EXPECT_NE(run.out.find("\ncontainment: "), std::string::npos) << run.out;
    if (sizes_are_plughosts()) {
        EXPECT_LT(run.max_rss_kb, kMostResidentKb);
    }
    // The only passes are the watches that cannot be set here (under
    // Valgrind, say), which say so.
    const size_t unwatched = count_of(run.out, " (not checked here: ");
    EXPECT_EQ(count_of(run.out, "pass  "), unwatched) << run.out;
    EXPECT_EQ(run.out.find("checks pass"), std::string::npos) << run.out;
    const size_t all = std::string(c.kind) == "--mmu" ? contract::mmu_checks().size() : contract::glyph_checks().size();
    const size_t checks = c.checks ? c.checks : all;
    const size_t failing = c.at_load ? 1 : checks - unwatched;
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

// Hanging cases run every check side by side with a two-second limit, so
// each costs about two seconds: one would be too little for a first loading
// in its sandbox under Valgrind on a loaded machine.
const std::vector<std::string> kQuick{"--timeout", "2", "-j", "20"};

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
        HostileCase{"constructor_hangs", "ctor_hang", kQuick, "--mmu", "no answer within 2 s", true},
        HostileCase{"every_call_hangs", "hang_in_call", kQuick, "--mmu", "no answer within 2 s", false},
        HostileCase{"alarm_ignored_then_pause", "ignore_alarm", kQuick, "--glyph", "no answer within 2 s", false},
        // Its calls return 0, so checks fail on what they see; what matters
        // is that none waits for the pipe the left-behind process holds
        // (for minutes: waiting would end in a time-out).  dirbase reads 0
        // at load as it must, so that check is left out.
        HostileCase{"left_behind_process_holds_the_pipe",
                    "fork_in_call",
                    {"--timeout", "60", "--only", mmu_checks_but({"dirbase-at-load"})},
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
        HostileCase{"joins_plughosts_group_and_hangs", "join_group", kQuick, "--mmu", "no answer within 2 s", false},
        // Its tracer would be told of its end first, and holds it unreaped.
        HostileCase{"traced_by_a_grandchild_in_another_session", "traced", kQuick, "--mmu", "no answer within 2 s",
                    false},
        // A process per check in a session of its own, its parent gone.
        HostileCase{"double_fork_with_setsid", "double_fork", kQuick, "--mmu", "no answer within 2 s", false},
        // Its calls return 0, so checks fail on what they see; the patch
        // of plughost's _exit, which would make its status 0, cannot be
        // written (see also PatchedExit).
        // dirbase reads 0 at load as it must (where allocation is not
        // watched, a sanitized build, nothing else fails it), so that check
        // is left out.
        HostileCase{"patches_plughosts_exit",
                    "patch_exit",
                    {"--only", mmu_checks_but({"dirbase-at-load"})},
                    "--mmu",
                    "",
                    false,
                    contract::mmu_checks().size() - 1},
        // A process whose first thread ended while its second runs on is
        // alive, and is ended with the rest.  dirbase reads 0 at load as it
        // must, so that check is left out.
        HostileCase{"leaves_a_zombie_leader_with_a_live_thread",
                    "zombie_leader",
                    {"--only", mmu_checks_but({"dirbase-at-load"})},
                    "--mmu",
                    "",
                    false,
                    contract::mmu_checks().size() - 1},
        // It can neither reach its parent nor plughost: the checks end at
        // their time-out, plughost with them.
        HostileCase{"kills_its_parent_and_hangs", "kill_parent", kQuick, "--mmu", "no answer within 2 s", false},
        HostileCase{"stops_and_traces_plughost", "stop_host", kQuick, "--mmu", "no answer within 2 s", false},
        // 512 MB on its report descriptor: the check fails at the bound,
        // and plughost never holds the rest.
        HostileCase{
            "floods_its_report", "flood_report", {}, "--mmu", "sent more than 1 MiB on its report channel", false}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

// A glyph library beside MMU checks of a correct library, that reads every
// descriptor it holds (drain_pipes), or opens, drains and writes every
// descriptor of every plughost process it can see through /proc
// (proc_fds): it reaches none of their pipes, so they all pass.
class HostileNeighbour : public ScratchTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Ways, HostileNeighbour, ::testing::Values("drain_pipes", "proc_fds"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

TEST_P(HostileNeighbour, CannotReadOrWriteOtherChecksReports) {
    const ToolRun run = run_plughost(dir, {"check", "--mmu", PAGEWARDEN_PATH, "--glyph", hostile(GetParam()), "-j",
                                           "40", "--timeout", "120", "--skip", binary_check_names()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string mmu_part = run.out.substr(0, run.out.find("glyph plug-in "));
    EXPECT_EQ(count_of(mmu_part, "pass  "), contract::mmu_checks().size()) << run.out;
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        const std::string line = "pass  " + std::string(c.name);
        EXPECT_TRUE(run.out.find(line + "\n") != std::string::npos ||
                    run.out.find(line + " (not all tried here: ") != std::string::npos ||
                    run.out.find(line + " (not checked here: ") != std::string::npos)
            << c.name << run.out;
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

// plughost killed with SIGKILL, which no handler sees, while its checks
// run a library that clears its death signal and leaves a process in a
// session of its own that clears its own: nothing of it outlives
// plughost.
TEST_F(HostileKill, NothingOutlivesAPlughostThatIsKilled) {
    const std::string lib = own_copy("no_death_signal", dir);
    const pid_t plughost = start_check(lib);
    ASSERT_NE(plughost, 0);
    // Three hanging checks and the process each left behind.
    for (int i = 0; i < 1500 && loaded_in_now(lib) < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(loaded_in_now(lib), 6u);
    kill(plughost, SIGKILL);
    int status = 0;
    waitpid(plughost, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(processes_with(lib), 0u);
}

// A library that writes an exit_group(0) over _exit in every plughost it
// can open through /proc (after fork _exit is at the same address in
// each), and leaves a process that rewrites the --junit file with a pass
// whenever plughost writes it.  Neither plughost's status nor its reports
// change, as root and as a user with no capabilities, and with or without
// the namespaces.
struct Environment {
    const char* name;
    std::vector<std::string> prefix;  // the command plughost runs under
    bool needs_root;
    std::string said;       // in the containment the JUnit XML gives
    std::string json_said;  // and the JSON
};

std::ostream& operator<<(std::ostream& out, const Environment& e) { return out << e.name; }

class PatchedExit : public ScratchTest, public ::testing::WithParamInterface<Environment> {};

INSTANTIATE_TEST_SUITE_P(Environments, PatchedExit,
                         ::testing::Values(Environment{"as_root", {}, false, "PID namespace", "\"PID namespace\""},
                                           Environment{"as_an_unprivileged_user", as_unprivileged_user(), true,
                                                       "PID namespace", "\"PID namespace\""},
                                           Environment{"where_the_kernel_refuses_namespaces", without_namespaces(),
                                                       true, "without user namespace",
                                                       "{\"name\": \"user namespace\", \"why\": "}),
                         [](const ::testing::TestParamInfo<Environment>& p) { return std::string(p.param.name); });

// Without namespaces it is plughost's sweep, not the kernel, that ends what
// a check left behind: a process whose first thread has ended (state Z)
// while its second runs on is alive, and is ended.
TEST_F(HostileKill, AZombieLeaderWithALiveThreadIsEndedWithoutNamespaces) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "makes a user namespace that allows none below it, which only root may do here";
    }
    const std::filesystem::path open_dir = dir / "open";
    std::filesystem::create_directory(open_dir);
    const std::string lib = own_copy("zombie_leader", open_dir);
    const ToolRun run = run_plughost_within(open_dir, without_namespaces(),
                                            {"check", "--mmu", lib, "--skip", binary_check_names()}, kMostSeconds);
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_FALSE(run.overran);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("without PID namespace"), std::string::npos) << run.out;
    EXPECT_EQ(processes_with(lib), 0u);
}

TEST_P(PatchedExit, ChangesNeitherStatusNorReports) {
    const Environment& e = GetParam();
    if (e.needs_root && geteuid() != 0) {
        GTEST_SKIP() << "runs plughost as another user, which only root may do here";
    }
    // Where any user may read the library and write the report.
    const std::filesystem::path open_dir = dir / "open";
    std::filesystem::create_directory(open_dir);
    std::filesystem::permissions(open_dir, std::filesystem::perms::all);
    std::filesystem::permissions(dir, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    const std::string lib = own_copy("patch_exit", open_dir);
    const std::filesystem::path junit = open_dir / "report.xml";
    // dirbase-at-load, which a library whose calls return 0 keeps, and the
    // system-call watch, which cannot be set under Valgrind, are left out:
    // every check that runs fails.
    const std::initializer_list<std::string_view> kLeftOut{"dirbase-at-load", "no-io", "no-threads-or-timers"};
    const auto start = Clock::now();
    const ToolRun run = run_plughost_within(
        open_dir, e.prefix,
        {"check", "--mmu", lib, "--only", mmu_checks_but(kLeftOut), "--strict", "--json", "--junit", junit.string()},
        kMostSeconds);
    EXPECT_FALSE(run.overran);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(processes_with(lib), 0u);
    // Read once nothing of the library is left to write it.
    const std::string xml = slurp(junit);
    EXPECT_EQ(xml.find("forged"), std::string::npos) << xml;
    const size_t ran = contract::mmu_checks().size() - kLeftOut.size();
    EXPECT_NE(xml.find("failures=\"" + std::to_string(ran) + "\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("plughost.containment\" value=\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(e.said), std::string::npos) << xml;
    EXPECT_NE(run.out.find("\"failed\": " + std::to_string(ran)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"containment\": {\"held\": ["), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(e.json_said), std::string::npos) << run.out;
}

// The sandbox's hostile libraries, each run in every mode the sandbox has:
// as root, as a user with no capabilities, and where the kernel refuses
// every namespace.  In each, check ends within its time-outs with the
// library's verdict, plughost is neither stopped nor signalled, and
// nothing of the library is left.
class Sandboxed : public ScratchTest, public ::testing::WithParamInterface<Environment> {
protected:
    // The library (plughost_hostile_<way>.so, or another of this folder's)
    // copied where any user may read it (none when file is empty); false
    // when this machine cannot give the mode.
    bool prepare(const std::string& file) {
        if (GetParam().needs_root && geteuid() != 0) {
            return false;
        }
        open_dir = dir / "open";
        std::filesystem::create_directory(open_dir);
        std::filesystem::permissions(open_dir, std::filesystem::perms::all);
        std::filesystem::permissions(dir, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                     std::filesystem::perm_options::add);
        if (!file.empty()) {
            lib = (open_dir / file).string();
            std::filesystem::copy_file(std::string(HOSTILE_DIR) + "/" + file, lib);
        }
        return true;
    }

    // check of the library with args; skipped when the mode cannot be made.
    ToolRun check(std::vector<std::string> args) {
        args.insert(args.begin(), {"check", "--mmu", lib});
        const auto start = Clock::now();
        ToolRun run = run_plughost_within(open_dir, GetParam().prefix, args, kMostSeconds);
        EXPECT_FALSE(run.overran) << "plughost was held: " << run.out << run.err;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
        // Exited, with the library's verdict: neither killed nor stopped.
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(processes_with(lib), 0u);
        return run;
    }

    std::filesystem::path open_dir;
    std::string lib;
};

INSTANTIATE_TEST_SUITE_P(Environments, Sandboxed,
                         ::testing::Values(Environment{"as_root", {}, false, "network namespace", ""},
                                           Environment{"as_an_unprivileged_user", as_unprivileged_user(), true,
                                                       "network namespace", ""},
                                           Environment{"where_the_kernel_refuses_namespaces", without_namespaces(),
                                                       true, "without network namespace", ""}),
                         [](const ::testing::TestParamInfo<Environment>& p) { return std::string(p.param.name); });

// plughost made the owner of descriptors that signal their owner when
// ready (F_SETOWN with F_SETSIG SIGSTOP, F_SETOWN_EX, FIOSETOWN and
// SIOCSPGRP with SIGIO), found up the chain of parents: every check hangs
// and ends at its time-out, and plughost reports.
TEST_P(Sandboxed, OwningADescriptorSignalsNoOneElse) {
    if (!prepare("plughost_hostile_owner_signals.so")) {
        GTEST_SKIP() << "runs plughost as another user, which only root may do here";
    }
    const ToolRun run = check({"--skip", binary_check_names(), "--timeout", "2", "-j", "20"});
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_EQ(count_of(run.out, "no answer within 2 s"), contract::mmu_checks().size()) << run.out;
    EXPECT_NE(run.out.find(GetParam().said), std::string::npos) << run.out;
}

// A constructor and a call that connect to listeners of the test's, on
// 127.0.0.1 and on a named AF_UNIX socket any user may reach, and open a
// netlink socket: neither listener is reached.
TEST_P(Sandboxed, TheNetworkIsOutOfReach) {
    if (!prepare("plughost_hostile_connects.so")) {
        GTEST_SKIP() << "runs plughost as another user, which only root may do here";
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 128), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const std::filesystem::path port = open_dir / "listen_port";
    std::ofstream(port) << ntohs(at.sin_port);
    std::filesystem::permissions(port, std::filesystem::perms::all);
    // A socket's name is short: in a folder of its own under /tmp.
    char short_dir[] = "/tmp/plughost-sock-XXXXXX";
    ASSERT_NE(mkdtemp(short_dir), nullptr);
    const std::filesystem::path sock_dir = short_dir;
    std::filesystem::permissions(sock_dir, std::filesystem::perms::all);
    const int local = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(local, 0);
    sockaddr_un named{};
    named.sun_family = AF_UNIX;
    const std::string sock = (sock_dir / "listen.sock").string();
    ASSERT_LT(sock.size(), sizeof named.sun_path);
    std::ofstream(open_dir / "listen_socket") << sock;
    std::filesystem::permissions(open_dir / "listen_socket", std::filesystem::perms::all);
    std::copy(sock.begin(), sock.end(), named.sun_path);
    ASSERT_EQ(bind(local, reinterpret_cast<const sockaddr*>(&named), sizeof named), 0);
    ASSERT_EQ(listen(local, 128), 0);
    std::filesystem::permissions(sock, std::filesystem::perms::all);
    // Its calls return 0, so the checks fail on what they see.
    const ToolRun run = check({"--only", mmu_checks_but({"dirbase-at-load"}), "--timeout", "20"});
    const bool skip = environment_refused(run);
    const int got_inet = accept(listener, nullptr, nullptr);
    const int inet_error = errno;
    const int got_local = accept(local, nullptr, nullptr);
    const int local_error = errno;
    for (const int fd : {listener, local, got_inet, got_local}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    std::filesystem::remove_all(sock_dir);
    if (skip) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_LT(got_inet, 0) << "a check's library connected to 127.0.0.1";
    EXPECT_EQ(inet_error, EAGAIN);
    EXPECT_LT(got_local, 0) << "a check's library connected to " << sock;
    EXPECT_EQ(local_error, EAGAIN);
    EXPECT_NE(run.out.find(GetParam().said), std::string::npos) << run.out;
}

// A constructor that plants a file in the folder check runs in, empties a
// file there and unlinks the library named on plughost's command line, in
// a folder any user may write: the folder is as it was.
TEST_P(Sandboxed, TheFilesBesideCheckAreUntouched) {
    if (!prepare("plughost_hostile_files.so")) {
        GTEST_SKIP() << "runs plughost as another user, which only root may do here";
    }
    const std::string library = slurp(lib);
    const std::filesystem::path user_file = open_dir / "user_file";
    std::ofstream(user_file) << "the user's own\n";
    std::filesystem::permissions(user_file, std::filesystem::perms::all);
    // Its calls return 0, so the checks fail on what they see.
    const ToolRun run = check({"--only", mmu_checks_but({"dirbase-at-load"})});
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(open_dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plughost_hostile_files.so", "user_file"}));
    EXPECT_EQ(slurp(user_file), "the user's own\n");
    EXPECT_EQ(slurp(lib), library);
    // No check lost the library to the unlinking of another's.
    EXPECT_EQ(run.out.find("cannot be loaded"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("cannot be loaded"), std::string::npos) << run.err;
}

// An IFUNC resolver, run as the library is bound inside the load, that
// starts a thread writing a log line every millisecond: the rule on
// threads fails for it, and the rule on system calls for the descriptor it
// left open and its writes; an
// IFUNC resolver that only chooses keeps both, and the check beside them
// passes in either.
TEST_P(Sandboxed, AThreadStartedWhileLoadingIsWatched) {
    const std::string kChecks = "no-io,no-threads-or-timers,dirbase-at-load";
    for (const bool starts_thread : {false, true}) {
        SCOPED_TRACE(starts_thread ? "starts a thread" : "only chooses");
        if (!prepare(starts_thread ? "libplughost_ifunc_load_thread.so" : "libplughost_ifunc_chooses.so")) {
            GTEST_SKIP() << "runs plughost as another user, which only root may do here";
        }
        const auto start = Clock::now();
        const ToolRun run = run_plughost_within(open_dir, GetParam().prefix,
                                                {"check", "--mmu", lib, "--only", kChecks, "--verbose"}, kMostSeconds);
        if (environment_refused(run)) {
            GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
        }
        EXPECT_FALSE(run.overran);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
        EXPECT_EQ(processes_with(lib), 0u);
        if (!starts_thread) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(count_of(run.out, "FAIL  "), 0u) << run.out;
            std::filesystem::remove_all(open_dir);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("FAIL  no-threads-or-timers: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("started 1 thread while loading"), std::string::npos) << run.out;
        // The descriptor its thread logs to is open by the end of the load,
        // where the escape filter lets it open one; its writes are seen
        // wherever the system-call watch can be set (not under Valgrind).
        const bool opens_refused = run.out.find("file writes refused by the filter") != std::string::npos;
        if (!opens_refused) {
            EXPECT_NE(run.out.find("left 1 descriptor open after its load: /dev/null (a device)"), std::string::npos)
                << run.out;
        }
        if (!contract::under_valgrind()) {
            const size_t made = run.out.find("made the system call");
            ASSERT_NE(made, std::string::npos) << run.out;
            EXPECT_NE(run.out.find("write", made), std::string::npos) << run.out;
        }
        if (!opens_refused || !contract::under_valgrind()) {
            EXPECT_NE(run.out.find("FAIL  no-io: "), std::string::npos) << run.out;
        }
        EXPECT_NE(run.out.find("pass  dirbase-at-load"), std::string::npos) << run.out;
    }
}

// Constructors that leave the process changed after the load, on the
// checking thread where their calls cannot be told from the loader's own:
// each fails the rule it breaks with what it left named, and keeps the
// other (a timerfd breaks both); pagewarden, loaded the same way, keeps
// both.
TEST_P(Sandboxed, WhatAConstructorLeavesFailsItsRule) {
    struct Case {
        const char* file;
        const char* fails;
        const char* keeps;
        std::string found;  // LIB: the library's path
        // When set, the other rule fails too, with this finding, instead
        // of passing: a timerfd is both a timer and a descriptor.
        std::string keeps_found = {};
    };
    const Case cases[] = {
        {"libplughost_ctor_signal_handler.so", "no-threads-or-timers", "no-io",
         "changed the handling of 1 signal while loading, still so after the load (sigaction, signal): SIGALRM (a "
         "handler installed)"},
        {"libplughost_ctor_interval_timer.so", "no-threads-or-timers", "no-io",
         "armed the interval timer ITIMER_REAL while loading, still armed after the load (setitimer, alarm)"},
        {"libplughost_ctor_posix_timer.so", "no-threads-or-timers", "no-io",
         "created 1 POSIX timer while loading, still there after the load (timer_create)"},
        {"libplughost_ctor_open_file.so", "no-io", "no-threads-or-timers",
         "left 1 descriptor open after its load: LIB (a file)"},
        {"libplughost_ctor_timerfd.so", "no-threads-or-timers", "no-io",
         "created 1 timerfd timer while loading, still open after the load (timerfd_create)",
         "left 1 descriptor open after its load: a timerfd"},
        {"", "", "", ""},  // pagewarden
    };
    // Where the kernel cannot list POSIX timers the check says so instead.
    const bool timers_listed = std::filesystem::exists("/proc/self/timers");
    for (const Case& c : cases) {
        const bool pagewarden = *c.file == 0;
        SCOPED_TRACE(pagewarden ? "pagewarden" : c.file);
        if (!prepare(pagewarden ? "" : c.file)) {
            GTEST_SKIP() << "runs plughost as another user, which only root may do here";
        }
        if (pagewarden) {
            lib = (open_dir / "libpagewarden.so").string();
            std::filesystem::copy_file(PAGEWARDEN_PATH, lib);
        }
        const ToolRun run = run_plughost_within(
            open_dir, GetParam().prefix, {"check", "--mmu", lib, "--only", "no-io,no-threads-or-timers"}, kMostSeconds);
        if (environment_refused(run)) {
            GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
        }
        EXPECT_FALSE(run.overran);
        EXPECT_EQ(processes_with(lib), 0u);
        std::filesystem::remove_all(open_dir);
        const bool unseen = !timers_listed && std::string(c.file) == "libplughost_ctor_posix_timer.so";
        if (pagewarden || unseen) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(count_of(run.out, "FAIL  "), 0u) << run.out;
            if (unseen) {
                EXPECT_NE(run.out.find("POSIX timers a load leaves cannot be listed here"), std::string::npos)
                    << run.out;
            }
            continue;
        }
        std::string found = c.found;
        if (const size_t at = found.find("LIB"); at != std::string::npos) {
            found.replace(at, 3, lib);
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const size_t line = run.out.find(std::string("FAIL  ") + c.fails + ": ");
        ASSERT_NE(line, std::string::npos) << run.out;
        const std::string fail_line = run.out.substr(line, run.out.find('\n', line) - line);
        EXPECT_NE(fail_line.find(found), std::string::npos) << run.out;
        if (c.keeps_found.empty()) {
            EXPECT_NE(run.out.find(std::string("pass  ") + c.keeps), std::string::npos) << run.out;
            continue;
        }
        const size_t other = run.out.find(std::string("FAIL  ") + c.keeps + ": ");
        ASSERT_NE(other, std::string::npos) << run.out;
        EXPECT_NE(run.out.substr(other, run.out.find('\n', other) - other).find(c.keeps_found), std::string::npos)
            << run.out;
    }
}

}  // namespace
}  // namespace plughost::test
