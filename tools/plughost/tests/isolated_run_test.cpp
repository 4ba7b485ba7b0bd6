// The child process each check of plughost check runs in: what it returns
// comes back, and a child that crashes or overruns its time is reported as
// such, the overrun one ended by the parent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "tools/plughost/check/isolated_run.h"

namespace {

using plughost::IsolatedJob;
using plughost::IsolatedResult;

// One piece of work in a child of its own, as plughost check runs each check.
IsolatedResult run_one(std::function<std::string()> work, unsigned timeout_seconds) {
    const IsolatedJob jobs[] = {{std::move(work), {}}};
    IsolatedResult result;
    plughost::run_isolated(jobs, 1, timeout_seconds, [&](size_t, IsolatedResult r) { result = std::move(r); });
    return result;
}

TEST(IsolatedRun, ReturnsWhatTheWorkReturned) {
    const IsolatedResult r = run_one([] { return std::string(10000, 'x') + "end"; }, 30);
    EXPECT_TRUE(r.reported) << r.why;
    EXPECT_EQ(r.output, std::string(10000, 'x') + "end");
}

// Work that writes a whole report of its own on every descriptor and ends
// cleanly cannot pass for the child's: it lacks the answer with the secret
// the parent makes up only once a report has come.
TEST(IsolatedRun, AReportTheWorkForgesIsNotTaken) {
    const IsolatedResult r = run_one(
        []() -> std::string {
            const std::string forged = plughost::frame_report("") + plughost::secret_answer("0");
            for (int fd = 0; fd < 64; ++fd) {
                (void)!write(fd, forged.data(), forged.size());
            }
            _exit(0);
        },
        30);
    EXPECT_FALSE(r.reported) << r.output;
    EXPECT_NE(r.why.find("its report was not the check's own"), std::string::npos) << r.why;
}

// A child that sent its report and died before it could answer is no
// forger: its ending is said as it is.  Bytes after the report that are
// not the answer are.
TEST(IsolatedRun, AReportFollowedByACrashIsNotCalledAForgery) {
    const std::string report = plughost::frame_report("message 0\n\nskipped 0\n\n");
    const IsolatedResult honest = plughost::judge_child(report, "ab12", false, false, "killed by SIGSEGV", 30);
    EXPECT_FALSE(honest.reported);
    EXPECT_EQ(honest.why, "killed by SIGSEGV after its report, before confirming it");
    const IsolatedResult forged =
        plughost::judge_child(report + plughost::secret_answer("0000"), "ab12", false, false, "killed by SIGSEGV", 30);
    EXPECT_EQ(forged.why, "its report was not the check's own (killed by SIGSEGV)");
    const IsolatedResult confirmed =
        plughost::judge_child(report + plughost::secret_answer("ab12"), "ab12", false, true, "exited", 30);
    EXPECT_TRUE(confirmed.reported) << confirmed.why;
}

// The case in progress goes with an ending before the report or a hang,
// not with one after a report.
TEST(IsolatedRun, TheCaseInProgressGoesWithAnEndingBeforeTheReport) {
    const std::string during = "in case 'x', during glyphblit(width 8, height 8, x 0, y 0, code 0, color 0x00000000)";
    EXPECT_EQ(plughost::with_case("killed by SIGSEGV before reporting", during),
              "killed by SIGSEGV before reporting, " + during);
    EXPECT_EQ(plughost::with_case("no answer within 2 s", during), "no answer within 2 s, " + during);
    EXPECT_EQ(plughost::with_case("reported, then killed by SIGSEGV", during), "reported, then killed by SIGSEGV");
    EXPECT_EQ(plughost::with_case("no answer within 2 s", ""), "no answer within 2 s");
}

TEST(IsolatedRun, ACrashIsReportedAsACrash) {
    // An illegal instruction: the sanitizers leave that signal alone, where
    // they would turn a SIGSEGV into an exit status of their own.
    const IsolatedResult r = run_one(
        []() -> std::string {
            std::raise(SIGILL);
            return "survived";
        },
        30);
    EXPECT_FALSE(r.reported);
    EXPECT_NE(r.why.find("killed by SIGILL"), std::string::npos) << r.why;
}

TEST(IsolatedRun, AnOverrunIsATimeOutWhateverTheChildDoesWithSignals) {
    // The child ignores the alarm a child-side time limit would rest on.
    const IsolatedResult r = run_one(
        []() -> std::string {
            std::signal(SIGALRM, SIG_IGN);
            for (;;) {
                pause();
            }
        },
        1);
    EXPECT_FALSE(r.reported);
    EXPECT_EQ(r.why, "no answer within 1 s");
}

}  // namespace
