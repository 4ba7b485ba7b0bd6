// The plug-ins' contract as a list of named checks, run against any library
// with the right exports.  The project's test suite and `plughost check`
// both run this one list, so they cannot drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "plugin_exports.h"

namespace contract {

struct MmuCheck {
    std::string_view name;  // short, stable, one word with dashes
    std::string_view rule;  // the rule it holds the plug-in to, in a sentence
    // Empty when the plug-in keeps the rule; otherwise what differed.
    std::string (*run)(const MmuExports& mmu);
};

std::span<const MmuCheck> mmu_checks();

struct GlyphCheck {
    std::string_view name;
    std::string_view rule;
    std::string (*run)(const GlyphExports& glyph);
};

std::span<const GlyphCheck> glyph_checks();

}  // namespace contract
