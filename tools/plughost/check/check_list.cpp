#include "check_list.h"

#include "contract/binary_checks.h"
#include "contract/checks.h"
#include "contract/load_state.h"
#include "contract/syscall_watch.h"
#include "contract/watch_checks.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/plugins.h"

namespace plughost {

namespace {

// The library opened for one check.  The checks that watch system calls
// set their watch first, so that what the load starts (a thread of a
// constructor or an IFUNC resolver) runs under it; and what the load left
// behind (threads, timers, signal handling, open descriptors) is noted for
// the rules on threads and on I/O, the state just before the load against
// the state just after it, so that only the library's own counts.
template <typename Open>
auto open_for(std::string_view check, Open open) {
    const bool watches_calls =
        check == contract::kWatchRules[static_cast<size_t>(contract::Watch::Io)].name ||
        check == contract::kWatchRules[static_cast<size_t>(contract::Watch::ThreadsOrTimers)].name;
    if (watches_calls) {
        // Where it cannot be set, the check itself says why.
        (void)contract::start_syscall_watch();
    }
    const contract::LoadState before = contract::load_state_now();
    auto plugin = open();
    contract::note_left_by_load(before, contract::load_state_now());
    return plugin;
}

// The contract's reason for a system-call watch it could not set outside a
// check's own process, followed by how plughost gives each check one.
contract::CheckResult with_tool_hint(contract::CheckResult result) {
    if (result.unwatched == contract::kSyscallWatchNeedsCheckProcess) {
        result.unwatched += "; plughost check sets it unless --in-process";
    }
    return result;
}

}  // namespace

std::vector<CheckEntry> checks_of(PluginKind kind) {
    std::vector<CheckEntry> list;
    if (kind == PluginKind::Mmu) {
        for (const contract::MmuCheck& c : contract::mmu_checks()) {
            list.push_back({kind, c.name, c.rule, c.scope});
        }
    } else {
        for (const contract::GlyphCheck& c : contract::glyph_checks()) {
            list.push_back({kind, c.name, c.rule, c.scope});
        }
    }
    // The rules of the file itself, and allocation, after the calls'.
    for (const contract::BinaryCheck& c : contract::binary_checks()) {
        list.push_back({kind, c.name, c.rule, c.scope});
    }
    return list;
}

std::string_view kind_word(PluginKind kind) { return kind == PluginKind::Mmu ? "mmu" : "glyph"; }

bool kind_from_word(std::string_view word, PluginKind* kind) {
    if (word == "mmu" || word == "glyph") {
        *kind = word == "mmu" ? PluginKind::Mmu : PluginKind::Glyph;
        return true;
    }
    return false;
}

std::string probe_library(PluginKind kind, const std::string& path) {
    try {
        if (kind == PluginKind::Mmu) {
            open_mmu(path);
        } else {
            open_glyph(path);
        }
    } catch (const Failure& e) {
        // Only a Failure becomes the returned text; any other exception goes on to the caller.
        return e.what();
    }
    return {};
}

contract::CheckResult run_named_check(PluginKind kind, const std::string& path, std::string_view name) {
    for (const contract::BinaryCheck& c : contract::binary_checks()) {
        if (c.name == name) {
            return contract::run_check(c, path, kind);
        }
    }
    if (kind == PluginKind::Mmu) {
        const MmuPlugin mmu = open_for(name, [&] { return open_mmu(path); });
        for (const contract::MmuCheck& c : contract::mmu_checks()) {
            if (c.name == name) {
                return with_tool_hint(contract::run_check(c, mmu.exports));
            }
        }
    } else {
        const GlyphPlugin glyph = open_for(name, [&] { return open_glyph(path); });
        for (const contract::GlyphCheck& c : contract::glyph_checks()) {
            if (c.name == name) {
                return with_tool_hint(contract::run_check(c, glyph.exports));
            }
        }
    }
    throw Failure("no " + std::string(kind_word(kind)) + " check is called " + quoted(std::string(name)) +
                  " (see plughost check --list)");
}

}  // namespace plughost
