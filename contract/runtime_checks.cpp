// The rules a plug-in can break without touching the memory it is given,
// watched while it runs: the thread of each callback, system calls,
// environment reads, and reads of the frame buffer that only its own pages
// can report.  Each check drives a short, ordinary workload under its one
// watch, so a plug-in that breaks one of these rules fails that check, and
// the calls' other checks judge what the calls did.
#include <algorithm>
#include <set>
#include <vector>

#include "case_note.h"
#include "check_process.h"
#include "environment_watch.h"
#include "frame_watch.h"
#include "glyph_check_parts.h"
#include "glyph_model.h"
#include "load_state.h"
#include "mmu_check_parts.h"
#include "mmu_rig.h"
#include "syscall_watch.h"
#include "watch_checks.h"

namespace contract {

namespace {

// A few accesses of every kind: a walk with the write-back, a write, a
// miss at each level, control-register reads and writes, a rebinding.
// Each is compared with the model as well, so that a library that does
// nothing cannot pass a watch by doing nothing.
void mmu_workload(MmuRig& rig) {
    rig.set_dirbase(0x1000);
    rig.map(0x00400000, 0x3000, 0x00005007);
    rig.map(0x00C03000, 0x2C00, 0x500070E7);
    rig.expect("a first read", 0x00400123, 0, kRead);
    rig.expect("a write", 0x00400124, 0x5A, kWrite);
    rig.expect("a write with attributes", 0x00C03456, 0x77, kWrite);
    rig.expect("a directory miss", 0x00800000, 0, kRead);
    rig.expect("a table miss", 0x00401000, 0, kRead);
    rig.rebind();
    rig.expect("a read after rebinding", 0x00400125, 0, kRead);
    rig.expect_value("dirbase lane 1", rig.call(1, 0, ACC_CTRL | ACC_READ), 0x10);
}

// A few cells inside a small buffer, each glyph a different pattern:
// empty when the library painted, as a watch needs (see nothing_done).
std::string run_workload(const GlyphExports& glyph) {
    constexpr int32_t width = 24, height = 16;
    std::vector<uint8_t> pixels(size_t(width) * height * 3, 0x11);
    const std::vector<uint8_t> font = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x00, 0x00,
                                       0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    const std::vector<uint8_t> before = pixels;
    for (int32_t x = 0; x <= width - 8; x += 4) {
        glyph.blit(pixels.data(), font.data(), width, height, x, x / 2, x & 1, 0x00A1B2C3);
    }
    return pixels != before ? "" : "painted nothing in calls that must paint: there was nothing to watch";
}

// What the watch saw, and after it why it could see nothing.
CheckResult with_workload(std::string watched, const std::string& idle) {
    if (!idle.empty()) {
        watched += std::string(watched.empty() ? "" : "\n") + idle;
    }
    return CheckResult(std::move(watched));
}

// Where the watch cannot be set, the workload still runs unwatched: a
// library that crashes, exits or hangs in it fails here as in every other
// check, and one that does nothing still fails; otherwise the check
// passes and says why it could not watch.
template <typename Exports>
CheckResult not_checked_here(std::string why, const Exports& exports, std::string (*workload)(const Exports&)) {
    std::string idle = workload(exports);
    if (!idle.empty()) {
        return CheckResult(std::move(idle));
    }
    CheckResult result;
    result.unwatched = std::move(why);
    return result;
}

std::string seen_of(SyscallKind kind, size_t* kinds) {
    std::string text;
    for (const SeenSyscall& s : seen_syscalls()) {
        if (s.kind == kind) {
            ++*kinds;
            text += std::string(text.empty() ? "" : ", ") + s.name +
                    (s.count == 1 ? "" : " " + std::to_string(s.count) + " times");
        }
    }
    return text;
}

// What loading the library left behind that breaks the rule (load_state.h):
// compared wherever the process can read its own state, with or without
// the watch.
std::string left_at_load(SyscallKind kind) {
    return kind == SyscallKind::Io ? left_by_load_io() : left_by_load_threads_or_timers();
}

template <typename Exports>
CheckResult syscalls_of(SyscallKind kind, const Exports& exports, std::string (*workload)(const Exports&)) {
    const std::string at_load = left_at_load(kind);
    if (std::string why = start_syscall_watch(); !why.empty()) {
        if (!at_load.empty()) {
            return with_workload(at_load, workload(exports));
        }
        return not_checked_here(std::move(why), exports, workload);
    }
    const std::string differences = workload(exports);
    size_t kinds = 0;
    const std::string seen = seen_of(kind, &kinds);
    std::string found = seen.empty() ? ""
                                     : std::string(kinds == 1 ? "made the system call " : "made the system calls ") +
                                           seen + " during its calls";
    if (!at_load.empty()) {
        found = at_load + (found.empty() ? "" : "\n" + found);
    }
    CheckResult outcome = with_workload(std::move(found), differences);
    if (outcome.kept()) {
        outcome.not_all_tried =
            kind == SyscallKind::Io ? load_state_unseen_io() : load_state_unseen_threads_or_timers();
    }
    return outcome;
}

// What a watch needs before it can say a library kept its rule: the
// library did its work, calling its host.  One that does nothing would
// pass every watch by doing nothing.
std::string nothing_done(const hostkit::RecordingHost& host) {
    return host.callbacks ? "" : "made no bus or fault call in accesses that need them: there was nothing to watch";
}

std::string run_workload(const MmuExports& mmu) {
    MmuRig rig(mmu);
    mmu_workload(rig);
    return nothing_done(rig.host);
}

template <typename Exports>
CheckResult environment_of(const Exports& exports, std::string (*workload)(const Exports&)) {
    if (std::string why = EnvironmentWatch::not_watched(); !why.empty()) {
        return not_checked_here(std::move(why), exports, workload);
    }
    const EnvironmentWatch watch;
    const std::string differences = workload(exports);
    CheckResult outcome = with_workload(watch.report(), differences);
    if (const std::string why = EnvironmentWatch::other_routes_unseen(); !why.empty() && outcome.kept()) {
        outcome.not_all_tried +=
            "reads past the getenv this program exports (environ, the C library's own getenv) are "
            "not seen: " +
            why + "\n";
    }
    return outcome;
}

}  // namespace

CheckResult callbacks_on_callers_thread(const MmuExports& mmu) {
    MmuRig rig(mmu);
    mmu_workload(rig);
    const hostkit::RecordingHost& host = rig.host;
    if (host.stray_callbacks == 0) {
        return with_workload({}, nothing_done(host));
    }
    return with_workload(std::to_string(host.stray_callbacks) + " of its " + std::to_string(host.callbacks) +
                             " bus and fault calls came on another thread than the caller's or outside the "
                             "call; the first: " +
                             host.first_stray,
                         {});
}

template <Watch W, typename Exports>
CheckResult watched(const Exports& exports) {
    if constexpr (W == Watch::Environment) {
        return environment_of(exports, &run_workload);
    } else {
        return syscalls_of(W == Watch::Io ? SyscallKind::Io : SyscallKind::ThreadsTimersSignals, exports,
                           &run_workload);
    }
}

template CheckResult watched<Watch::Io>(const MmuExports&);
template CheckResult watched<Watch::ThreadsOrTimers>(const MmuExports&);
template CheckResult watched<Watch::Environment>(const MmuExports&);
template CheckResult watched<Watch::Io>(const GlyphExports&);
template CheckResult watched<Watch::ThreadsOrTimers>(const GlyphExports&);
template CheckResult watched<Watch::Environment>(const GlyphExports&);

CheckResult frame_pages_report_no_reads(const GlyphExports& glyph) {
    // Rows of a page's width in pixels: three pages a row, so each memory
    // row starts a page.  Cells at x = 0 start their rows on a page; cells
    // whose right edge is at width end them where a page ends.  Each call
    // finds every page absent, so the first touch of each is reported: a
    // read, or a write to a page that holds none of the painted pixels.
    const size_t page = FrameWatch::page_size();
    const auto width = static_cast<int32_t>(page);
    constexpr int32_t height = 16;
    const size_t size = size_t(width) * height * 3;
    FrameWatch frame;
    std::string why;
    if (!frame.open(size, 0x5A, &why)) {
        return not_checked_here(std::move(why), glyph, &run_workload);
    }
    // A probe that tells the watched pages from others ends the check,
    // and the case says why.
    const std::string probes_open = in_check_process() ? FrameWatch::end_process_on_page_probes()
                                                       : std::string("the filter is set only in a check's own process");
    const bool probes_end = probes_open.empty();
    const std::vector<uint8_t> font = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80,
                                       0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20,
                                       0x40, 0x80, 0xA5, 0x5A, 0x00, 0xC3, 0x3C, 0x00, 0x81, 0x18};
    struct Case {
        int32_t x, y, code;
    };
    const Case cases[] = {{0, 0, 0}, {width - 8, 8, 0}, {0, 4, 1}, {width - 8, 0, 2}, {1000, 3, 3}};
    CheckResult result;
    for (const Case& c : cases) {
        const GlyphCall call{width, height, c.x, c.y, c.code, 0x00A1B2C3};
        std::set<size_t> painted_pages;
        const std::span<const uint8_t, 8> rows(font.data() + 8 * size_t(c.code), 8);
        for (const PaintedByte& b : model_painted_bytes(rows, call)) {
            painted_pages.insert(size_t(b.offset) / page);
        }
        if (probes_end) {
            note_case(
                "cell (%u,%u), code %u, in a frame buffer whose pages are watched: a probe of them (madvise to "
                "populate, mincore, mlock, process_vm_readv, ...) ends the process by SIGSYS",
                {uint32_t(c.x), uint32_t(c.y), uint32_t(c.code)});
        }
        frame.reset();
        frame.watch(true);
        glyph.blit(frame.data(), font.data(), width, height, c.x, c.y, c.code, call.color);
        frame.watch(false);
        std::string problems;
        if (frame.touches().empty()) {
            problems += "  painted nothing in a call that must paint: there was nothing to watch\n";
        }
        for (const FrameWatch::Touch& t : frame.touches()) {
            const std::string where =
                (t.exact ? "byte " : "the page at byte ") + std::to_string(t.exact ? t.offset : t.offset / page * page);
            if (!t.write) {
                problems += "  read " + where + " of the frame buffer\n";
            } else if (!painted_pages.count(t.offset / page)) {
                problems += "  wrote " + where + " of the frame buffer, on a page that holds no painted pixel\n";
            }
        }
        if (!problems.empty()) {
            result.add_case("cell (" + std::to_string(c.x) + "," + std::to_string(c.y) + ") of a " +
                                std::to_string(width) + " x " + std::to_string(height) + " buffer, code " +
                                std::to_string(c.code),
                            {}, problems);
        }
    }
    // Without the filter, a library that first asks which pages are
    // watched can read the others unseen: the pass says so.
    if (!probes_end) {
        result.not_all_tried =
            "a probe of which pages are watched (madvise to populate, mincore, mlock, ...) is not stopped: " +
            probes_open + "\n";
    }
    return result;
}

}  // namespace contract
