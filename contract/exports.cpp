#include "hostkit/dirbase_lanes.h"
#include "plugin_exports.h"

namespace contract {

namespace {

// Opens the library and finds the exports with find, or says why not.
template <typename Loaded, typename Exports>
bool load(const std::string& path, Loaded* plugin, bool (*find)(const hostkit::PluginLibrary&, Exports*, std::string*),
          std::string* error) {
    std::string reason;
    plugin->library = hostkit::PluginLibrary::open(path, &reason);
    if (!plugin->library.loaded() || !find(plugin->library, &plugin->exports, &reason)) {
        *error = "cannot load " + path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool find_mmu_exports(const hostkit::PluginLibrary& lib, MmuExports* exports, std::string* error) {
    exports->init = lib.function<pagewarden_init_fn>(kMmuInitExport, error);
    if (!exports->init) {
        return false;
    }
    exports->access = lib.function<pagewarden_access_fn>(kMmuAccessExport, error);
    return exports->access != nullptr;
}

bool find_glyph_exports(const hostkit::PluginLibrary& lib, GlyphExports* exports, std::string* error) {
    exports->blit = lib.function<glyphblit_fn>(kGlyphExport, error);
    return exports->blit != nullptr;
}

bool load_mmu(const std::string& path, LoadedMmu* mmu, std::string* error) {
    return load(path, mmu, find_mmu_exports, error);
}

bool load_glyph(const std::string& path, LoadedGlyph* glyph, std::string* error) {
    return load(path, glyph, find_glyph_exports, error);
}

void write_dirbase(const MmuExports& mmu, uint32_t value) { hostkit::write_dirbase(mmu.access, value); }

uint32_t read_dirbase(const MmuExports& mmu) { return hostkit::read_dirbase(mmu.access); }

}  // namespace contract
