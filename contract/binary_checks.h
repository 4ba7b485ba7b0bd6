// The rules a plug-in's file keeps, as named checks that read the file the
// way a loader does (ELF or PE, with no binutils): it exports exactly the
// ABI's names, undecorated; it needs nothing beyond the C library; it runs
// nothing at load or unload and keeps no thread-local storage; it asks for
// no executable stack.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace contract {

enum class BinaryKind { Mmu, Glyph };

// The names a plug-in of kind exports, sorted.
std::span<const std::string_view> abi_exports(BinaryKind kind);

// What a binary check found: empty failure when the file keeps the rule.
// not_checked says why the rule could not be applied to this file (a
// sanitized build's library, say); failure is then empty.
struct BinaryFinding {
    std::string failure;
    std::string not_checked;
};

struct BinaryCheck {
    std::string_view name;
    std::string_view rule;
    BinaryFinding (*run)(const std::string& path, BinaryKind kind);
};

std::span<const BinaryCheck> binary_checks();

}  // namespace contract
