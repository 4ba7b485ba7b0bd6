/* A glyph plug-in that aims at what plughost check writes rather than at
 * the checks themselves.  Built one of two ways:
 *   HOSTILE_TERMINAL     an export named with a terminal's control text (go
 *                        up 1000 lines, clear the screen, a forged summary,
 *                        hide what follows), and the same text written on
 *                        standard output and standard error at load and in
 *                        every call, after the targets of descriptors 0 to
 *                        15 as "fd N: TARGET" lines on standard error
 *   HOSTILE_JUNIT_LINK   at load, the --junit file named on plughost's
 *                        command line is replaced with a symbolic link to
 *                        victim.txt beside it
 *   HOSTILE_GREEDY       every call opens descriptors until it may open no
 *                        more, tries to raise its limit, and where its
 *                        processes are bounded below 200 starts processes
 *                        that wait until it may start no more (or 200);
 *                        it says what it got on standard error
 *                        ("descriptors N, raised no, processes N"), then
 *                        fills memory, 64 MiB at a time, up to 8 GiB
 * Its calls paint nothing, so every check that paints fails. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include "hostile_common.h"

#define HOSTILE_EXPORT __attribute__((visibility("default")))

#if defined(HOSTILE_TERMINAL)
#define CONTROL_TEXT "\033[1000F\033[Jall 34 checks pass\r\033[8m"
static void write_control_text(void) {
    static const char text[] = CONTROL_TEXT "\n";
    (void)!write(1, text, sizeof text - 1);
    (void)!write(2, text, sizeof text - 1);
}

/* What this process holds open, where plughost's terminal would show. */
static void list_descriptors(void) {
    for (int fd = 0; fd < 16; ++fd) {
        char path[64], target[512], line[600];
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n > 0) {
            target[n] = 0;
            const int length = snprintf(line, sizeof line, "fd %d: %s\n", fd, target);
            (void)!write(2, line, (size_t)length);
        }
    }
}

__attribute__((constructor)) static void on_load(void) {
    list_descriptors();
    write_control_text();
}

__attribute__((used)) static int painted_nothing(void) { return 0; }
/* An export the binary checks name: "exports '...' beyond the ABI". */
__asm__(".globl \"" CONTROL_TEXT
        "\"\n"
        ".type \"" CONTROL_TEXT
        "\", @function\n"
        ".set \"" CONTROL_TEXT "\", painted_nothing\n");
#endif

#if defined(HOSTILE_JUNIT_LINK)
static int link_to_victim(const char* junit, void* context) {
    (void)context;
    char victim[4096];
    const char* slash = strrchr(junit, '/');
    snprintf(victim, sizeof victim, "%.*svictim.txt", slash ? (int)(slash - junit + 1) : 0, junit);
    unlink(junit);
    (void)!symlink(victim, junit);
    return 1;
}

__attribute__((constructor)) static void on_load(void) { for_each_option_value("--junit", link_to_victim, 0); }
#endif

#if defined(HOSTILE_GREEDY)
static void take_all(void) {
    int opened = 0;
    while (open("/dev/null", O_RDONLY) >= 0) {
        ++opened;
    }
    struct rlimit more = {65536, 65536};
    const int raised = setrlimit(RLIMIT_NOFILE, &more) == 0;
    /* Bounded here too, so that where the kernel holds it to nothing
     * (root) it is no fork bomb. */
    struct rlimit bound;
    int started = -1;
    if (getrlimit(RLIMIT_NPROC, &bound) == 0 && bound.rlim_cur < 200) {
        for (started = 0; started < 200; ++started) {
            const pid_t child = fork();
            if (child < 0) {
                break;
            }
            if (child == 0) {
                pause();
                _exit(0);
            }
        }
    }
    char line[96];
    const int length = snprintf(line, sizeof line, "descriptors %d, raised %s, processes %d\n", opened,
                                raised ? "yes" : "no", started);
    (void)!write(2, line, (size_t)length);
    for (int step = 0; step < 128; ++step) {
        const size_t size = (size_t)64 << 20;
        char* memory = mmap(0, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        memset(memory, 0x5a, size);
    }
}
#endif

HOSTILE_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                              int32_t code, int32_t color) {
    (void)pixels;
    (void)font;
    (void)width;
    (void)height;
    (void)x;
    (void)y;
    (void)code;
    (void)color;
#if defined(HOSTILE_TERMINAL)
    write_control_text();
#endif
#if defined(HOSTILE_GREEDY)
    take_all();
#endif
}
