// The rules both plug-ins are held to while they run, each watched over a
// short workload of the plug-in's own (runtime_checks.cpp): one name, one
// rule and one check for both, so the MMU's and the glyph's lists cannot
// come to say them differently.
#pragma once

#include <cstddef>
#include <string_view>

#include "checks.h"

namespace contract {

enum class Watch { Io, ThreadsOrTimers, Environment };

struct WatchRule {
    std::string_view name;
    std::string_view rule;
};

// By Watch.
inline constexpr WatchRule kWatchRules[] = {
    {"no-io",
     "the library makes no system call of its own during its calls: no files, no output, no logging (watched with "
     "seccomp)"},
    {"no-threads-or-timers",
     "the library starts no thread or process, sets no timer and changes no signal handling during its calls "
     "(watched with seccomp)"},
    {"no-environment", "the library reads no environment variable during its calls: nothing is configured"},
};

// The watch W over the workload of the plug-in these exports are of;
// made for MmuExports and GlyphExports.
template <Watch W, typename Exports>
CheckResult watched(const Exports& exports);

template <typename Run>
struct ExportsOfRun;
template <typename Exports>
struct ExportsOfRun<CheckResult (*)(const Exports&)> {
    using type = Exports;
};

// The list entry of watch W for a list of MmuCheck or GlyphCheck.
template <typename Check, Watch W>
constexpr Check watch_check() {
    using Exports = typename ExportsOfRun<decltype(Check::run)>::type;
    const WatchRule& rule = kWatchRules[static_cast<size_t>(W)];
    return Check{rule.name, rule.rule, Scope::Contract, &watched<W, Exports>};
}

}  // namespace contract
