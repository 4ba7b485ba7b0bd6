// The plug-ins' contract as a list of named checks, run against any library
// with the right exports.  The project's test suite and `plughost check`
// both run this one list, so they cannot drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "glyphblit.h"
#include "pagewarden.h"

namespace contract {

// The MMU plug-in's exports, found by name in a loaded library.
struct MmuExports {
    pagewarden_init_fn init = nullptr;
    pagewarden_access_fn access = nullptr;
};

struct MmuCheck {
    std::string_view name;  // short, stable, one word with dashes
    std::string_view rule;  // the rule it holds the plug-in to, in a sentence
    // Empty when the plug-in keeps the rule; otherwise what differed.
    std::string (*run)(const MmuExports& mmu);
};

std::span<const MmuCheck> mmu_checks();

// The glyph plug-in's export, found by name in a loaded library.
struct GlyphExports {
    glyphblit_fn blit = nullptr;
};

struct GlyphCheck {
    std::string_view name;
    std::string_view rule;
    std::string (*run)(const GlyphExports& glyph);
};

std::span<const GlyphCheck> glyph_checks();

}  // namespace contract

namespace hostkit {
class PluginLibrary;
}

namespace contract {

// Finds the MMU exports in lib by name.  False, with the missing name in
// *error, when one is absent.
bool find_mmu_exports(const hostkit::PluginLibrary& lib, MmuExports* exports, std::string* error);
bool find_glyph_exports(const hostkit::PluginLibrary& lib, GlyphExports* exports, std::string* error);

// dirbase through the control register, as a host sets and reads it: four
// byte lanes.  Reading ORs the lanes' whole results, so a lane that answers
// with more than a byte shows up in the value.
void write_dirbase(const MmuExports& mmu, uint32_t value);
uint32_t read_dirbase(const MmuExports& mmu);

}  // namespace contract
