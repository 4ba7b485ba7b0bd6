// The plug-ins' exports as a host holds them: found by name in a library
// opened by path, typed by the chief headers' function types.  Every host
// in the tree (the checks, the tests, the fuzzers, plughost) opens the
// plug-ins through this.
#pragma once

#include <cstdint>
#include <string>

#include <ez80-plugins/glyphblit.h>
#include <ez80-plugins/pagewarden.h>
#include "hostkit/plugin_library.h"

namespace contract {

struct MmuExports {
    pagewarden_init_fn init = nullptr;
    pagewarden_access_fn access = nullptr;
};

struct GlyphExports {
    glyphblit_fn blit = nullptr;
};

// Finds the exports in lib by name.  False, with the missing name in
// *error, when one is absent.
bool find_mmu_exports(const hostkit::PluginLibrary& lib, MmuExports* exports, std::string* error);
bool find_glyph_exports(const hostkit::PluginLibrary& lib, GlyphExports* exports, std::string* error);

// A plug-in opened by path, with its exports.
struct LoadedMmu {
    hostkit::PluginLibrary library;
    MmuExports exports;
};
struct LoadedGlyph {
    hostkit::PluginLibrary library;
    GlyphExports exports;
};

// Opens the library at path and finds its exports.  False, with "cannot
// load PATH: " and the loader's message or the missing export in *error.
bool load_mmu(const std::string& path, LoadedMmu* mmu, std::string* error);
bool load_glyph(const std::string& path, LoadedGlyph* glyph, std::string* error);

// dirbase through the control register, four byte lanes (hostkit's
// dirbase_lanes.h, for a table of exports).
void write_dirbase(const MmuExports& mmu, uint32_t value);
uint32_t read_dirbase(const MmuExports& mmu);

}  // namespace contract
