// A C++ host: the same calls as consumer.c, through the same function types.
#include <dlfcn.h>

#include <cstdio>

#include <ez80-plugins/glyphblit.h>
#include <ez80-plugins/pagewarden.h>

namespace {

// Satisfies init's bus parameter; the control-register calls below never reach it.
uint32_t PAGEWARDEN_CALL no_bus(uint32_t, uint32_t, uint32_t) { return 0; }

// Returns null after printing the reason; the library is never closed, so a found pointer stays
// valid until exit.
template <typename F>
F find(const char* path, const char* name) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* fn = lib ? dlsym(lib, name) : nullptr;
    if (!fn) {
        std::fprintf(stderr, "%s: no %s (%s)\n", path, name, dlerror());
    }
    // C++ lets POSIX hosts cast an object pointer to a function pointer, so no union is needed
    // here.
    return reinterpret_cast<F>(fn);
}

}  // namespace

int main() {
    // Both lookups open the same path, and dlopen loads it once, so init and access share one
    // state.
    const auto init = find<pagewarden_init_fn>(PAGEWARDEN_PATH, "eZ80cpummuki_init");
    const auto access = find<pagewarden_access_fn>(PAGEWARDEN_PATH, "eZ80cpummuki");
    const auto blit = find<glyphblit_fn>(GLYPHBLIT_PATH, "glyphblit");
    if (!init || !access || !blit) {
        return 1;
    }
    init(no_bus, nullptr);
    access(1, 0x5Au, ACC_CTRL);
    // Lane 1 is bits 8-15: the write makes that byte of dirbase 0x5A, and the read shifts it back
    // down. Lane 4 is past the last lane.
    if (access(1, 0, ACC_CTRL | ACC_READ) != 0x5Au || access(4, 0, ACC_CTRL | ACC_READ) != PAGEWARDEN_LANE_INVALID) {
        std::fprintf(stderr, "the MMU's control register did not keep a lane\n");
        return 1;
    }
    uint8_t pixels[8 * 8 * 3] = {};
    const uint8_t font[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
    // The glyph row's bit 0 is the cell's rightmost pixel of the top row.
    blit(pixels, font, 8, 8, 0, 0, 0, 0x00445566);
    // Memory row 7 is the top row; column 7 gives byte offset 63 * 3 = 189.
    const uint8_t* pixel = pixels + (7 * 8 + 7) * 3;
    if (pixel[0] != 0x44 || pixel[1] != 0x55 || pixel[2] != 0x66) {
        std::fprintf(stderr, "glyphblit did not paint the top-right pixel\n");
        return 1;
    }
    std::puts("C++ host: both plug-ins answered");
    return 0;
}
