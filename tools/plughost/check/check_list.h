// The checks plughost check runs, of both plug-in kinds in one list, and
// how one of them is run against a library named by its path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contract/checks.h"
#include "contract/plugin_exports.h"

namespace plughost {

using contract::PluginKind;

struct CheckEntry {
    PluginKind kind;
    std::string_view name;
    std::string_view rule;
    contract::Scope scope = contract::Scope::Contract;
};

// Every check of kind, in the order they run.
std::vector<CheckEntry> checks_of(PluginKind kind);

// "mmu", "glyph"; and back (false for anything else).
std::string_view kind_word(PluginKind kind);
bool kind_from_word(std::string_view word, PluginKind* kind);

// Loads the library at path as a plug-in of kind and finds its exports:
// empty when it can be used, otherwise the loader's message or the missing
// export's name.
std::string probe_library(PluginKind kind, const std::string& path);

// Loads the library and runs the named check against it through
// contract::run_check: an empty message when the library keeps the rule,
// otherwise what differed, with the calls of the first differing case.
// Throws Failure when the library cannot be used or no check has that name.
contract::CheckResult run_named_check(PluginKind kind, const std::string& path, std::string_view name);

}  // namespace plughost
