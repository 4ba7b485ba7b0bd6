#include "checks.h"
#include "plugin_library.h"

namespace contract {

bool find_mmu_exports(const hostkit::PluginLibrary& lib, MmuExports* exports, std::string* error) {
    exports->init = lib.function<decltype(MmuExports::init)>("eZ80cpummuki_init", error);
    if (!exports->init) {
        return false;
    }
    exports->access = lib.function<decltype(MmuExports::access)>("eZ80cpummuki", error);
    return exports->access != nullptr;
}

bool find_glyph_exports(const hostkit::PluginLibrary& lib, GlyphExports* exports, std::string* error) {
    exports->blit = lib.function<decltype(GlyphExports::blit)>("glyphblit", error);
    return exports->blit != nullptr;
}

}  // namespace contract
