// The plug-ins' exports as a host holds them: found by name in a library
// opened by path, typed by the chief headers' function types.  Every host
// in the tree (the checks, the tests, the fuzzers, plughost) opens the
// plug-ins through this.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <ez80-plugins/glyphblit.h>
#include <ez80-plugins/pagewarden.h>
#include "hostkit/plugin_library.h"

namespace contract {

// The two kinds of plug-in, for everything that handles either: the
// binary checks, plughost check's list and reports.
enum class PluginKind { Mmu, Glyph };

// The names a host looks the exports up by, the same on every platform.
inline constexpr char kMmuInitExport[] = "eZ80cpummuki_init";
inline constexpr char kMmuAccessExport[] = "eZ80cpummuki";
inline constexpr char kGlyphExport[] = "glyphblit";

// Each plug-in's exports, all of them and no more.
inline constexpr std::array<std::string_view, 2> kMmuExportNames{kMmuAccessExport, kMmuInitExport};
inline constexpr std::array<std::string_view, 1> kGlyphExportNames{kGlyphExport};

struct MmuExports {
    pagewarden_init_fn init = nullptr;
    pagewarden_access_fn access = nullptr;
};

struct GlyphExports {
    glyphblit_fn blit = nullptr;
};

// Finds the exports in lib by name.  False, with the export named in
// *error, when one is absent or is not a function.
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

// Opens the library at path and finds its exports: the one loader of the
// plug-ins, for every host in the tree.  A path that is not a regular file,
// or an ELF library for another machine, is refused before the platform's
// loader sees it.  False, with the reason in *error: "plug-in 'PATH' cannot
// be loaded: " and why (the refusal or the loader's own message), or "MMU
// plug-in " / "glyph plug-in " and the export that is missing or is not a
// function.
bool load_mmu(const std::string& path, LoadedMmu* mmu, std::string* error);
bool load_glyph(const std::string& path, LoadedGlyph* glyph, std::string* error);

// dirbase through the control register, four byte lanes (hostkit's
// dirbase_lanes.h, for a table of exports).
void write_dirbase(const MmuExports& mmu, uint32_t value);
uint32_t read_dirbase(const MmuExports& mmu);

}  // namespace contract
