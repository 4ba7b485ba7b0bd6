// The built plug-ins, opened by file name from the build's plug-in folder
// and their exports found by name, as a host does it.
#pragma once

#include <string>

#include "glyph_baseline.h"
#include "hostkit/plugin_library.h"
#include "mmu_floor.h"

namespace bench {

struct LoadedMmu {
    hostkit::PluginLibrary library;
    pagewarden_init_fn init = nullptr;
    pagewarden_access_fn access = nullptr;
};

struct LoadedGlyph {
    hostkit::PluginLibrary library;
    glyphblit_fn blit = nullptr;
};

// The folder the build put the plug-ins in.
std::string default_plugin_dir();

bool load_mmu(const std::string& dir, LoadedMmu* mmu, std::string* error);
bool load_glyph(const std::string& dir, LoadedGlyph* glyph, std::string* error);

}  // namespace bench
