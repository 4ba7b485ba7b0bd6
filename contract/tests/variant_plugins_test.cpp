// Plug-ins that keep the contract but choose otherwise where it leaves the
// choice open, and plug-ins that break one of its rules, each against the
// whole check list: the checks that fail must be exactly the ones of that
// choice or that rule.  A plug-in that keeps the contract fails no
// Contract check, whatever it chose.
//
// Each check runs in a child process of its own, forked from a parent that
// has loaded the library and called nothing, so that every check starts
// from the load-time state and a crash (a plug-in that calls a null
// function) is that check's failure only, as under plughost check.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "contract/check_process.h"
#include "contract/checks.h"

namespace {

using Names = std::set<std::string>;

struct Variant {
    const char* name;
    const char* path;
    bool mmu;
    Names failing;  // the checks that must fail; every other must pass
};

std::ostream& operator<<(std::ostream& out, const Variant& v) { return out << v.name; }

// What one check in a child found: its text, or how the child ended,
// empty when it passed; what it could not check here, and whether that
// was the whole of its watch.
struct ChildOutcome {
    std::string message;
    std::string skipped;
    bool unwatched = false;
};

// Runs one check in a child, marked as a check's own process as plughost
// check's children are, so that the watches that cannot be undone are set.
template <typename Check, typename Exports>
ChildOutcome run_in_child(const Check& check, const Exports& exports) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {"pipe failed", {}};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        contract::enter_check_process();
        const contract::CheckResult outcome = contract::run_check(check, exports);
        // "F" and the text, or "P" and what could not be tried, or "W" and
        // why the watch could not be set.
        const std::string text = contract::report_text(outcome);
        const std::string report = outcome.kept()
                                       ? (contract::unwatched(outcome) ? "W" : "P") + contract::not_tried_text(outcome)
                                       : "F" + (text.empty() ? "?" : text);
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return {"killed by signal " + std::to_string(WTERMSIG(status)), {}};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {"exited with status " + std::to_string(WEXITSTATUS(status)), {}};
    }
    if (report.empty()) {
        return {"no report", {}};
    }
    if (report[0] == 'P' || report[0] == 'W') {
        return {{}, report.substr(1), report[0] == 'W'};
    }
    return {report.substr(1), {}};
}

// The checks that watch the plug-in while it runs, and may say that they
// could not watch here (no seccomp under Valgrind, no userfaultfd).
const Names kWatches{"callbacks-on-callers-thread", "no-io", "no-threads-or-timers", "no-environment",
                     "no-frame-buffer-reads"};

class Variants : public ::testing::TestWithParam<Variant> {};

TEST_P(Variants, FailExactlyTheChecksOfTheirChoiceOrRule) {
    const Variant& v = GetParam();
    std::string error;
    Names failed;
    Names failing = v.failing;
    std::string messages;
    const auto note = [&](std::string_view name, contract::Scope scope, const ChildOutcome& found) {
        if (!found.message.empty()) {
            failed.insert(std::string(name));
            messages += std::string(name) + " (" + std::string(contract::scope_word(scope)) +
                        "): " + found.message.substr(0, 300) + "\n";
        }
        // A watch that could not be set here cannot fail: it says why.
        if (found.message.empty() && found.unwatched) {
            EXPECT_TRUE(kWatches.count(std::string(name))) << name << ": " << found.skipped;
            failing.erase(std::string(name));
            std::cout << v.name << ": " << name << " " << found.skipped << "\n";
        }
        // Nor one that could watch only part of what it watches (the
        // environment's pages or the probe filter, under qemu-user or
        // without libseccomp), when the variant steps around that part.
        if (found.message.empty() && !found.skipped.empty() && kWatches.count(std::string(name)) &&
            failing.count(std::string(name))) {
            failing.erase(std::string(name));
            std::cout << v.name << ": " << name << " not all tried here: " << found.skipped;
        }
    };
    if (v.mmu) {
        contract::LoadedMmu mmu;
        ASSERT_TRUE(contract::load_mmu(v.path, &mmu, &error)) << error;
        for (const contract::MmuCheck& c : contract::mmu_checks()) {
            note(c.name, c.scope, run_in_child(c, mmu.exports));
        }
    } else {
        contract::LoadedGlyph glyph;
        ASSERT_TRUE(contract::load_glyph(v.path, &glyph, &error)) << error;
        for (const contract::GlyphCheck& c : contract::glyph_checks()) {
            note(c.name, c.scope, run_in_child(c, glyph.exports));
        }
    }
    EXPECT_EQ(failed, failing) << messages;
}

constexpr bool kWide = sizeof(void*) >= 8;

const Names kClipping{"clipped-cells", "clipped-reads-bounded", "cells-outside",
                      "refused-calls", "large-buffer-clipped",  "random-clipped-against-model"};

Names with(Names names, std::initializer_list<const char*> more) {
    names.insert(more.begin(), more.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Contract, Variants,
    ::testing::Values(
        // Drop-ins for this project's plug-ins: nothing fails.
        Variant{"mmu_drop_in", VARIANT_MMU_PLAIN, true, {}},
        // Other choices, the contract kept: only Choice checks fail.
        Variant{"mmu_read_order", VARIANT_MMU_READ_ORDER, true, {"entry-read-order"}},
        Variant{"mmu_trusts_host",
                VARIANT_MMU_TRUSTS_HOST,
                true,
                {"unbound-access", "null-fault-function", "callback-rebinding"}},
        Variant{"example_mmu", EXAMPLE_MMU, true, {"entry-read-order", "null-fault-function", "callback-rebinding"}},
        Variant{"glyph_literal", VARIANT_GLYPH_LITERAL, false, kClipping},
        // Aborts on a cell outside the limits the host keeps: no contract
        // check calls it with one.
        Variant{"glyph_asserts_limits", VARIANT_GLYPH_ASSERTS_LIMITS, false, kClipping},
        Variant{"glyph_reads_all_rows", VARIANT_GLYPH_READS_ALL_ROWS, false, {"clipped-reads-bounded"}},
        Variant{"example_glyph", EXAMPLE_GLYPH, false, {}},
        // A rule broken: the Contract checks of that rule fail.
        Variant{"mmu_no_wrap", VARIANT_MMU_NO_WRAP, true, {"wrap-directory-entry"}},
        Variant{"mmu_high_slots",
                VARIANT_MMU_HIGH_SLOTS,
                true,
                {"every-directory-slot", "every-table-slot", "random-differential"}},
        Variant{"mmu_late", VARIANT_MMU_LATE, true, {"random-differential"}},
        Variant{"mmu_dirty_start", VARIANT_MMU_DIRTY_START, true, {"dirbase-at-load"}},
        // Calls its host from a control-register read at load time: the
        // only check that reads dirbase before writing it sees the call.
        Variant{"mmu_host_dirbase", VARIANT_MMU_HOST_DIRBASE, true, {"dirbase-at-load"}},
        // Every check that repeats an access after the host restored the
        // entry (a fresh memory, the bit cleared) sees the cache.
        Variant{"mmu_write_back_cache",
                VARIANT_MMU_WRITE_BACK_CACHE,
                true,
                {"no-translation-cache", "every-table-entry-byte", "wrap-directory-entry", "wrap-entry-bytes",
                 "wrap-table-entry", "callback-rebinding", "callback-dirbase"}},
        // The identical access repeated after the host cleared the bit it
        // set: no-translation-cache is the one Contract check that makes
        // it; the two callback choices repeat their access the same way.
        Variant{"mmu_same_access_cache",
                VARIANT_MMU_SAME_ACCESS_CACHE,
                true,
                {"no-translation-cache", "callback-rebinding", "callback-dirbase"}},
        Variant{"glyph_cache", VARIANT_GLYPH_CACHE, false, {"glyph-redefined"}},
        // Rules a plug-in breaks beside the memory it is given, seen by the
        // watches: the helper thread breaks the rule on threads as well,
        // and so does setting a signal handler.
        Variant{"mmu_helper_thread",
                VARIANT_MMU_HELPER_THREAD,
                true,
                {"callbacks-on-callers-thread", "no-threads-or-timers"}},
        Variant{"mmu_logs", VARIANT_MMU_LOGS, true, {"no-io"}},
        Variant{"mmu_reads_env", VARIANT_MMU_READS_ENV, true, {"no-environment"}},
        // Past the getenv the checks export: the pages the environment was
        // moved into see the reads.
        Variant{"mmu_env_past_hook", VARIANT_MMU_ENV_PAST_HOOK, true, {"no-environment"}},
        Variant{"mmu_reads_environ", VARIANT_MMU_READS_ENVIRON, true, {"no-environment"}},
        Variant{"mmu_starts_timer", VARIANT_MMU_STARTS_TIMER, true, {"no-threads-or-timers"}},
        // The literal loop beneath them clips nothing, as glyph_literal.
        Variant{"glyph_reads_frame", VARIANT_GLYPH_READS_FRAME, false,
                with(kClipping, {"no-frame-buffer-reads", "no-threads-or-timers"})},
        // Probes each page before it reads: the probe ends the check.
        Variant{"glyph_probes_frame", VARIANT_GLYPH_PROBES_FRAME, false, with(kClipping, {"no-frame-buffer-reads"})},
        Variant{"glyph_writes_file", VARIANT_GLYPH_WRITES_FILE, false, with(kClipping, {"no-io"})},
        Variant{"glyph_starts_thread", VARIANT_GLYPH_STARTS_THREAD, false, with(kClipping, {"no-threads-or-timers"})},
        Variant{"glyph_narrow", VARIANT_GLYPH_NARROW, false,
                // With 32-bit pointers, 32-bit offsets wrap as the pointer does.
                kWide ? with(kClipping, {"glyph-reads-bounded", "large-buffer-offsets", "huge-frames"}) : kClipping}),
    [](const ::testing::TestParamInfo<Variant>& param) { return std::string(param.param.name); });

const contract::MmuCheck& mmu_check(std::string_view name) {
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        if (c.name == name) {
            return c;
        }
    }
    ADD_FAILURE() << "no check " << name;
    return contract::mmu_checks()[0];
}

// A failed MMU check carries the calls of its first differing case, the
// plug-in's in the order it made them, never sorted.
TEST(Outcomes, CarryTheCallsOfTheFirstDifferingCaseAsMade) {
    std::string error;
    contract::LoadedMmu reads_up;
    ASSERT_TRUE(contract::load_mmu(VARIANT_MMU_READ_ORDER, &reads_up, &error)) << error;
    const contract::CheckResult order = contract::run_check(mmu_check("entry-read-order"), reads_up.exports);
    ASSERT_FALSE(order.kept());
    ASSERT_GE(order.actual.size(), 4u);
    ASSERT_GE(order.expected.size(), 4u);
    const uint32_t at = order.expected[3].address;  // +0 comes last in this library's order
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(order.actual[k].op, contract::Call::Op::Read) << k;
        EXPECT_EQ(order.actual[k].address, at + k) << "the plug-in read +0 .. +3, in that order";
    }
    const uint32_t ours[] = {2, 3, 1, 0};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(order.expected[k].address, at + ours[k]) << k;
    }

    contract::LoadedMmu no_wrap;
    ASSERT_TRUE(contract::load_mmu(VARIANT_MMU_NO_WRAP, &no_wrap, &error)) << error;
    const contract::CheckResult wrap = contract::run_check(mmu_check("wrap-directory-entry"), no_wrap.exports);
    ASSERT_FALSE(wrap.kept());
    EXPECT_NE(contract::report_text(wrap).find("step 1, directory-entry address"), std::string::npos)
        << contract::report_text(wrap);
    // The refusal is a fault with no walk; the contract walks to a final
    // access at the page.
    ASSERT_EQ(wrap.actual.size(), 1u);
    EXPECT_EQ(wrap.actual[0].op, contract::Call::Op::Fault);
    ASSERT_FALSE(wrap.expected.empty());
    EXPECT_EQ(wrap.expected.back().op, contract::Call::Op::Final);
    EXPECT_EQ(wrap.expected.back().address, 0x00071123u);
}

// A check that keeps the contract never fails a plug-in that keeps it: the
// variants above that keep it fail Choice checks only.
TEST(Variants, ChoiceChecksAreTheOnlyOnesTheContractKeepersFail) {
    for (const char* name : {"entry-read-order", "unbound-access", "null-fault-function", "callback-rebinding"}) {
        bool found = false;
        for (const contract::MmuCheck& c : contract::mmu_checks()) {
            if (c.name == name) {
                found = true;
                EXPECT_EQ(c.scope, contract::Scope::Choice) << name;
            }
        }
        EXPECT_TRUE(found) << name;
    }
    // Rules of the contract, which fail in every profile: the load-time
    // state, no cache of either kind, an empty glyph inside the limits.
    for (const char* name : {"dirbase-at-load", "no-translation-cache"}) {
        EXPECT_EQ(mmu_check(name).scope, contract::Scope::Contract) << name;
    }
    for (const char* name : {"glyph-redefined", "empty-glyph"}) {
        bool found = false;
        for (const contract::GlyphCheck& c : contract::glyph_checks()) {
            if (c.name == name) {
                found = true;
                EXPECT_EQ(c.scope, contract::Scope::Contract) << name;
            }
        }
        EXPECT_TRUE(found) << name;
    }
    for (const std::string& name : kClipping) {
        bool found = false;
        for (const contract::GlyphCheck& c : contract::glyph_checks()) {
            if (c.name == name) {
                found = true;
                EXPECT_EQ(c.scope, contract::Scope::Choice) << name;
            }
        }
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace
