#include "loaded_plugins.h"

namespace bench {

namespace {

bool open_plugin(const std::string& dir, const char* base, hostkit::PluginLibrary* library, std::string* error) {
    const std::string path = dir + "/" + hostkit::plugin_file_name(base);
    std::string reason;
    *library = hostkit::PluginLibrary::open(path, &reason);
    if (!library->loaded()) {
        *error = "cannot load " + path + ": " + reason + " (build it first, or pass --plugins=DIR)";
        return false;
    }
    return true;
}

}  // namespace

std::string default_plugin_dir() { return EZ80_BENCH_PLUGIN_DIR; }

bool load_mmu(const std::string& dir, LoadedMmu* mmu, std::string* error) {
    if (!open_plugin(dir, "pagewarden", &mmu->library, error)) {
        return false;
    }
    mmu->init = mmu->library.function<pagewarden_init_fn>("eZ80cpummuki_init", error);
    mmu->access = mmu->library.function<pagewarden_access_fn>("eZ80cpummuki", error);
    return mmu->init && mmu->access;
}

bool load_glyph(const std::string& dir, LoadedGlyph* glyph, std::string* error) {
    if (!open_plugin(dir, "glyphblit", &glyph->library, error)) {
        return false;
    }
    glyph->blit = glyph->library.function<BlitFn>("glyphblit", error);
    return glyph->blit != nullptr;
}

}  // namespace bench
