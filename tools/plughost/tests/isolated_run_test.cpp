// The child process each check of plughost check runs in: what it returns
// comes back, and a child that crashes or overruns its time is reported as
// such, the overrun one ended by the parent.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tools/plughost/check/isolated_run.h"
#include "tools/plughost/check/report_frame.h"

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

// The work may send no more than a report could need: past the bound it
// fails, however it goes on.
TEST(IsolatedRun, AReportPastItsBoundFails) {
    const IsolatedResult r = run_one(
        []() -> std::string {
            static const std::string chunk(65536, 'x');
            for (size_t sent = 0; sent <= 2 * plughost::kMostReportBytes; sent += chunk.size()) {
                if (write(3, chunk.data(), chunk.size()) < 0) {
                    break;
                }
            }
            return "end";
        },
        30);
    EXPECT_FALSE(r.reported);
    EXPECT_EQ(r.why, plughost::flooded_reason());
}

const plughost::ContainmentPart* part_named(const IsolatedResult& r, const std::string& name) {
    for (const plughost::ContainmentPart& p : r.containment) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

// What reaches plughost, another check or out of the sandbox is refused
// in the work's process (which the escape filter is for); what a library
// may do to itself is not.
TEST(IsolatedRun, TheWorkCannotReachOutButMayRaiseItsOwnSignals) {
    const IsolatedResult r = run_one(
        []() -> std::string {
            const auto refused = [](const char* what, long rc) {
                return std::string(what) + (rc < 0 && errno == EPERM ? " refused\n" : " allowed\n");
            };
            std::string seen;
            seen += refused("signal to parent", kill(getppid(), 0));
            seen += refused("signal to group", kill(0, 0));
            seen += refused("ptrace", ptrace(PTRACE_TRACEME, 0, nullptr, nullptr));
            seen += refused("unshare", unshare(CLONE_NEWUSER));
            seen += refused("setsid", setsid());
            seen += refused("clearing the death signal", prctl(PR_SET_PDEATHSIG, 0));
            seen += refused("signal to itself", kill(getpid(), 0));
            return seen;
        },
        30);
    ASSERT_TRUE(r.reported) << r.why;
    const plughost::ContainmentPart* filter = part_named(r, "seccomp escape filter");
    ASSERT_NE(filter, nullptr);
    if (!filter->missing.empty()) {
        GTEST_SKIP() << "no escape filter here: " << filter->missing;
    }
    EXPECT_EQ(r.output,
              "signal to parent refused\nsignal to group refused\nptrace refused\nunshare refused\nsetsid "
              "refused\nclearing the death signal refused\nsignal to itself allowed\n");
}

// Every child says what it ran under: the parts of a run are every part
// named, missing where any child lacked it.
TEST(Containment, ARunLacksWhatAnyChildLacked) {
    std::vector<plughost::ContainmentPart> run;
    plughost::merge_containment(run, plughost::parse_containment("held a\nheld b\n"));
    plughost::merge_containment(run, plughost::parse_containment("held a\nmissing b\tunshare: refused\nheld c\n"));
    plughost::merge_containment(run, plughost::parse_containment("missing b\tlater\nnonsense\nmissing \tx\n"));
    EXPECT_EQ(plughost::containment_text(run), "a, c; without b (unshare: refused)");
    EXPECT_EQ(plughost::containment_text({}), "none");
    // A reason of any text stays on its line.
    EXPECT_EQ(plughost::containment_line({"b", "one\ntwo\tthree"}), "missing b\tone two three\n");
}

}  // namespace
