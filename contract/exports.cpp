#include "checks.h"
#include "plugin_library.h"

namespace contract {

bool find_mmu_exports(const hostkit::PluginLibrary& lib, MmuExports* exports, std::string* error) {
    exports->init = lib.function<pagewarden_init_fn>("eZ80cpummuki_init", error);
    if (!exports->init) {
        return false;
    }
    exports->access = lib.function<pagewarden_access_fn>("eZ80cpummuki", error);
    return exports->access != nullptr;
}

bool find_glyph_exports(const hostkit::PluginLibrary& lib, GlyphExports* exports, std::string* error) {
    exports->blit = lib.function<glyphblit_fn>("glyphblit", error);
    return exports->blit != nullptr;
}

void write_dirbase(const MmuExports& mmu, uint32_t value) {
    for (uint32_t lane = 0; lane < 4; ++lane) {
        mmu.access(lane, (value >> (8 * lane)) & 0xFFu, ACC_CTRL);
    }
}

uint32_t read_dirbase(const MmuExports& mmu) {
    uint32_t value = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        value |= mmu.access(lane, 0, ACC_CTRL | ACC_READ) << (8 * lane);
    }
    return value;
}

}  // namespace contract
