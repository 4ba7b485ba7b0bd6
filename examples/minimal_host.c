/* The least a host does with the two plug-ins, in plain C11: load both by
 * file name, bind a bus over a byte array and a fault function, set
 * dirbase, translate a write and a read, take a fault, paint one glyph,
 * and say what happened.
 *
 *   minimal_host MMU_LIBRARY GLYPH_LIBRARY
 *
 * Exit status 0 when every step did what the contract says, 1 when one
 * did not, 2 when a library cannot be loaded. */
#include <stdio.h>
#include <string.h>

#include <ez80-plugins/glyphblit.h>
#include <ez80-plugins/pagewarden.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

/* The export called name in the library at path, or null with a message. */
static void* find_export(const char* path, const char* name) {
    void* address = NULL;
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        fprintf(stderr, "minimal_host: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
        return NULL;
    }
    FARPROC found = GetProcAddress(library, name);
    memcpy(&address, &found, sizeof address);
#else
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "minimal_host: cannot load %s: %s\n", path, dlerror());
        return NULL;
    }
    address = dlsym(library, name);
#endif
    if (!address) {
        fprintf(stderr, "minimal_host: %s has no export %s\n", path, name);
    }
    return address;
}

/* The host's memory: 64 KiB, physical addresses taken modulo its size. */
static uint8_t memory[0x10000];
static uint32_t last_fault = 0;
static int faults = 0;

static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags) {
    uint8_t* byte = &memory[address & (sizeof memory - 1)];
    if (flags & ACC_READ) {
        return *byte;
    }
    *byte = (uint8_t)data;
    return 0;
}

static uint32_t PAGEWARDEN_CALL on_fault(uint32_t address) {
    last_fault = address;
    ++faults;
    return 0;
}

static void put32(uint32_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        memory[at + (uint32_t)k] = (uint8_t)(value >> (8 * k));
    }
}

static uint32_t get32(uint32_t at) {
    return (uint32_t)memory[at] | (uint32_t)memory[at + 1] << 8 | (uint32_t)memory[at + 2] << 16 |
           (uint32_t)memory[at + 3] << 24;
}

static int expect(int ok, const char* what) {
    printf("%s  %s\n", ok ? "ok  " : "FAIL", what);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: minimal_host MMU_LIBRARY GLYPH_LIBRARY\n");
        return 2;
    }
    void* init_address = find_export(argv[1], "eZ80cpummuki_init");
    void* access_address = init_address ? find_export(argv[1], "eZ80cpummuki") : NULL;
    void* blit_address = find_export(argv[2], "glyphblit");
    if (!access_address || !blit_address) {
        return 2;
    }
    pagewarden_init_fn mmu_init;
    pagewarden_access_fn mmu;
    glyphblit_fn blit;
    memcpy(&mmu_init, &init_address, sizeof mmu_init);
    memcpy(&mmu, &access_address, sizeof mmu);
    memcpy(&blit, &blit_address, sizeof blit);
    int failed = 0;

    /* Page directory at 0x1000; virtual 0x00400000-0x00400fff (directory
     * entry 1, table entry 0) maps to physical 0x5000, readable and
     * writable. */
    mmu_init(bus, on_fault);
    const uint32_t dirbase = 0x1000;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        mmu(lane, (dirbase >> (8 * lane)) & 0xFFu, ACC_CTRL);
    }
    put32(dirbase + 4 * 1, 0x2000 | PG_PRESENT);
    put32(0x2000, 0x5000 | PG_PRESENT | PG_READ | PG_WRITE);
    const uint32_t read_back = mmu(0, 0, ACC_CTRL | ACC_READ) | mmu(1, 0, ACC_CTRL | ACC_READ) << 8;
    printf("dirbase set to 0x%08x, reads back 0x%08x\n", dirbase, read_back);
    failed += expect(read_back == dirbase, "dirbase reads back as written");

    mmu(0x00400010, 0x42, 0);
    printf("write 0x42 to virtual 0x00400010: physical 0x5010 holds 0x%02x\n", memory[0x5010]);
    failed += expect(memory[0x5010] == 0x42, "the write reached physical 0x5010");
    failed += expect((get32(0x2000) & PG_ACCESSED) != 0, "the first access set the accessed bit");

    const uint32_t value = mmu(0x00400010, 0, ACC_READ);
    printf("read virtual 0x00400010: 0x%02x\n", value);
    failed += expect(value == 0x42, "the read came back through the same page");

    const uint32_t missed = mmu(0x00800000, 0, ACC_READ);
    printf("read virtual 0x00800000: 0x%02x, %d fault(s), last at 0x%08x\n", missed, faults, last_fault);
    failed += expect(missed == 0 && faults == 1 && last_fault == 0x00800000, "an unmapped page faults once");

    /* Glyph 1 is an arrow; paint it into a 12 x 8 buffer at (2, 0). */
    static const uint8_t font[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x30, 0x7F, 0xFF, 0x7F, 0x30, 0x10, 0x00};
    uint8_t pixels[12 * 8 * 3];
    memset(pixels, 0, sizeof pixels);
    blit(pixels, font, 12, 8, 2, 0, 1, 0x00FF8000);
    int painted = 0;
    printf("glyph 1 at (2, 0) of a 12 x 8 buffer:\n");
    for (int row = 0; row < 8; ++row) {
        char line[13];
        for (int column = 0; column < 12; ++column) {
            const uint8_t* p = &pixels[((7 - row) * 12 + column) * 3];
            const int set = p[0] == 0xFF && p[1] == 0x80 && p[2] == 0x00;
            painted += set;
            line[column] = set ? '#' : '.';
        }
        line[12] = '\0';
        printf("  %s\n", line);
    }
    failed += expect(painted == 1 + 2 + 7 + 8 + 7 + 2 + 1, "the glyph's set pixels were painted in its colour");
    printf(failed ? "%d step(s) failed\n" : "every step did what the contract says\n", failed);
    return failed ? 1 : 0;
}
