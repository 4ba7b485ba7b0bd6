// The rules a plug-in's file keeps, as named checks that read the file the
// way a loader does (ELF or PE, with no binutils): it exports exactly the
// ABI's names, undecorated; it needs nothing beyond the C library; it runs
// nothing at load or unload and keeps no thread-local storage; it asks for
// no executable stack.  Beside them, no-allocation runs the plug-in through
// a short workload under the allocation watch (every other check's calls
// are counted too, by run_check), or says why allocation is not counted
// in this build.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "checks.h"
#include "plugin_exports.h"

namespace contract {

// The names a plug-in of kind exports, sorted.
std::span<const std::string_view> abi_exports(PluginKind kind);

struct BinaryCheck {
    std::string_view name;
    std::string_view rule;
    Scope scope = Scope::Binary;
    CheckResult (*run)(const std::string& path, PluginKind kind) = nullptr;
};

std::span<const BinaryCheck> binary_checks();

// Runs one binary check against the file at path, as run_check does the
// others.
CheckResult run_check(const BinaryCheck& check, const std::string& path, PluginKind kind);

// A rule that cannot be applied to this file, or in this build, says so
// and why in a message that starts with this: a warning, never a pass.
inline constexpr std::string_view not_checked_prefix = "not checked: ";
bool not_checked(const CheckResult& outcome);

}  // namespace contract
