// The child process each check of plughost check runs in: what it returns
// comes back, and a child that crashes or overruns its time is reported as
// such, the overrun one ended by the parent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "isolated_run.h"

namespace {

using plughost::IsolatedResult;
using plughost::run_isolated;

TEST(IsolatedRun, ReturnsWhatTheWorkReturned) {
    const IsolatedResult r = run_isolated([] { return std::string(10000, 'x') + "end"; }, 30);
    EXPECT_TRUE(r.finished) << r.why;
    EXPECT_EQ(r.output, std::string(10000, 'x') + "end");
}

TEST(IsolatedRun, ACrashIsReportedAsACrash) {
    // An illegal instruction: the sanitizers leave that signal alone, where
    // they would turn a SIGSEGV into an exit status of their own.
    const IsolatedResult r = run_isolated([]() -> std::string { std::raise(SIGILL); return "survived"; }, 30);
    EXPECT_FALSE(r.finished);
    EXPECT_NE(r.why.find("crashed"), std::string::npos) << r.why;
}

TEST(IsolatedRun, AnOverrunIsATimeOutWhateverTheChildDoesWithSignals) {
    // The child ignores the alarm a child-side time limit would rest on.
    const IsolatedResult r = run_isolated(
        []() -> std::string {
            std::signal(SIGALRM, SIG_IGN);
            for (;;) {
                pause();
            }
        },
        1);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.why, "did not finish within 1 s");
}

}  // namespace
