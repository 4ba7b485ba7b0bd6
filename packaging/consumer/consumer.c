/* A C host: loads both installed plug-ins by path, finds the exports through
 * the headers' function types, and makes one call of each kind. */
#include <dlfcn.h>
#include <stdio.h>

#include <ez80-plugins/glyphblit.h>
#include <ez80-plugins/pagewarden.h>

static uint32_t PAGEWARDEN_CALL no_bus(uint32_t address, uint32_t data, uint32_t flags) {
    (void)address;
    (void)data;
    (void)flags;
    return 0;
}

static void* find(const char* path, const char* name) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* fn = lib ? dlsym(lib, name) : NULL;
    if (!fn) {
        fprintf(stderr, "%s: no %s (%s)\n", path, name, dlerror());
    }
    return fn;
}

/* ISO C has no cast from a data pointer to a function pointer; dlsym's
 * result travels through a union instead, which -Wpedantic accepts. */
union export_pointer {
    void* data;
    pagewarden_init_fn init;
    pagewarden_access_fn access;
    glyphblit_fn blit;
};

int main(void) {
    union export_pointer init, access, blit;
    uint8_t pixels[8 * 8 * 3] = {0};
    uint8_t font[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    uint32_t lane = 2;

    init.data = find(PAGEWARDEN_PATH, "eZ80cpummuki_init");
    access.data = find(PAGEWARDEN_PATH, "eZ80cpummuki");
    blit.data = find(GLYPHBLIT_PATH, "glyphblit");
    if (!init.data || !access.data || !blit.data) {
        return 1;
    }

    init.init(no_bus, NULL);
    access.access(lane, 0xA5u, ACC_CTRL);
    if (access.access(lane, 0, ACC_CTRL | ACC_READ) != 0xA5u ||
        access.access(4, 0, ACC_CTRL | ACC_READ) != PAGEWARDEN_LANE_INVALID) {
        fprintf(stderr, "the MMU's control register did not keep a lane\n");
        return 1;
    }
    /* The glyph's top-left pixel is the picture's top row: the last memory row. */
    blit.blit(pixels, font, 8, 8, 0, 0, 0, 0x00112233);
    if (pixels[7 * 8 * 3] != 0x11 || pixels[7 * 8 * 3 + 1] != 0x22 || pixels[7 * 8 * 3 + 2] != 0x33) {
        fprintf(stderr, "glyphblit did not paint the top-left pixel\n");
        return 1;
    }
    puts("C host: both plug-ins answered");
    return 0;
}
