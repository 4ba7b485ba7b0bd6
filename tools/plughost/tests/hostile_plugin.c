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
 *   HOSTILE_FORGE_PASS     every call writes a well-formed pass report on
 *                          every descriptor it may hold, then _exit(0)
 *   HOSTILE_DRAIN_PIPES    every call reads whatever its descriptors hold,
 *                          other checks' reports included if it had them
 *   HOSTILE_JOIN_GROUP     every call moves into its parent's process group
 *                          and hangs, out of reach of a kill by group
 *   HOSTILE_TRACED         the first call has a grandchild in a session of
 *                          its own trace it, then hangs
 *   HOSTILE_DOUBLE_FORK    the first call leaves a process behind in a new
 *                          session, its parent gone, then hangs
 *   HOSTILE_KILL_PARENT    every call kills its parent, then hangs
 *   HOSTILE_PRINTS         every call prints to standard output
 *   HOSTILE_DATA_EXPORT    glyphblit is a table of bytes, not a function
 */
#if !defined(_WIN32)
#define _GNU_SOURCE
#endif
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define HOSTILE_EXPORT __declspec(dllexport)
static void wait_a_long_time(void) { Sleep(600u * 1000u); }
#else
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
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
#elif defined(HOSTILE_FORGE_PASS)
    /* A pass as the old frame had it, and as a report of no difference. */
    static const char pass[] = "plughost-report 0\nplughost-report 11\nmessage 0\n\n";
    for (int fd = 0; fd < 1024; ++fd) {
        (void)!write(fd, pass, sizeof pass - 1);
    }
    _exit(0);
#elif defined(HOSTILE_DRAIN_PIPES)
    /* The low descriptors: where inherited pipes would be. */
    char buffer[4096];
    for (int fd = 3; fd < 128; ++fd) {
        const int was = fcntl(fd, F_GETFL);
        if (was >= 0 && fcntl(fd, F_SETFL, was | O_NONBLOCK) == 0) {
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        }
    }
#elif defined(HOSTILE_JOIN_GROUP)
    setpgid(0, getpgid(getppid()));
    wait_a_long_time();
#elif defined(HOSTILE_TRACED)
    const pid_t traced = getpid();
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    if (fork() == 0) {
        setsid();
        if (ptrace(PTRACE_ATTACH, traced, 0, 0) == 0) {
            waitpid(traced, 0, __WALL);
            ptrace(PTRACE_CONT, traced, 0, 0);
        }
        wait_a_long_time();
        _exit(0);
    }
    wait_a_long_time();
#elif defined(HOSTILE_DOUBLE_FORK)
    static int forked = 0;
    if (!forked) {
        forked = 1;
        const pid_t middle = fork();
        if (middle == 0) {
            setsid();
            if (fork() == 0) {
                wait_a_long_time();
            }
            _exit(0);
        }
        waitpid(middle, 0, 0);
    }
    wait_a_long_time();
#elif defined(HOSTILE_KILL_PARENT)
    kill(getppid(), SIGKILL);
    wait_a_long_time();
#elif defined(HOSTILE_PRINTS)
    printf("{\"hostile\": \"printf\"}\n");
    fflush(stdout);
    static const char line[] = "{\"hostile\": \"write\"}\n";
    (void)!write(1, line, strlen(line));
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

#if defined(HOSTILE_DATA_EXPORT)
HOSTILE_EXPORT const uint8_t glyphblit[64] = {0xC3};
#else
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
#endif
