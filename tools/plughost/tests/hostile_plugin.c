/* A plug-in that fights the host instead of keeping the contract, for
 * testing that plughost check cannot be fooled or hung by one.  It has
 * the exports of both kinds; which way it misbehaves is chosen when it is
 * built:
 *   HOSTILE_EXIT_IN_CALL   every access and every blit calls exit(0)
 *   HOSTILE_HANG_IN_CALL   every call, binding included, never returns
 *   HOSTILE_IGNORE_ALARM   every call ignores SIGALRM, then waits for a signal
 *   HOSTILE_FORK_IN_CALL   the first call starts a process that keeps every
 *                          descriptor open for minutes; calls return 0
 *   HOSTILE_CTOR_EXIT      loading calls exit(0)
 *   HOSTILE_CTOR_SEGV      loading raises SIGSEGV
 *   HOSTILE_CTOR_HANG      loading never finishes
 *   HOSTILE_DOES_NOTHING   calls return 0 and paint nothing: no fight, just
 *                          wrong, for failures to explain themselves
 */
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#define HOSTILE_EXPORT __declspec(dllexport)
static void wait_a_long_time(void) { Sleep(600u * 1000u); }
#else
#include <unistd.h>
#define HOSTILE_EXPORT __attribute__((visibility("default")))
/* Long enough to count as hanging, short enough that a broken check
 * cannot leave it behind for good. */
static void wait_a_long_time(void) {
    for (int i = 0; i < 600; ++i) {
        sleep(1);
    }
}
#endif

typedef uint32_t (*busfn)(uint32_t address, uint32_t data, uint32_t flags);
typedef void (*faultfn)(uint32_t address);

static void misbehave(void) {
#if defined(HOSTILE_EXIT_IN_CALL)
    exit(0);
#elif defined(HOSTILE_HANG_IN_CALL)
    wait_a_long_time();
#elif defined(HOSTILE_IGNORE_ALARM)
    signal(SIGALRM, SIG_IGN);
    for (;;) {
        pause();
    }
#elif defined(HOSTILE_FORK_IN_CALL)
    static int forked = 0;
    if (!forked) {
        forked = 1;
        if (fork() == 0) {
            wait_a_long_time();
            _exit(0);
        }
    }
#endif
}

#if defined(HOSTILE_CTOR_EXIT) || defined(HOSTILE_CTOR_SEGV) || defined(HOSTILE_CTOR_HANG)
__attribute__((constructor)) static void on_load(void) {
#if defined(HOSTILE_CTOR_EXIT)
    exit(0);
#elif defined(HOSTILE_CTOR_SEGV)
    signal(SIGSEGV, SIG_DFL); /* past any handler, a sanitizer's included */
    raise(SIGSEGV);
#else
    wait_a_long_time();
#endif
}
#endif

HOSTILE_EXPORT void eZ80cpummuki_init(busfn mem, faultfn fault) {
    (void)mem;
    (void)fault;
#if defined(HOSTILE_HANG_IN_CALL)
    misbehave();
#endif
}

HOSTILE_EXPORT uint32_t eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    (void)address;
    (void)data;
    (void)flags;
    misbehave();
    return 0;
}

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
    misbehave();
}
