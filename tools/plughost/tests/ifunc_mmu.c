/* The contract tests' drop-in MMU (variant_mmu.c), its access export
 * resolved by an IFUNC resolver, as a library that picks an implementation
 * for the processor it finds would be.  The resolver runs while the library
 * is being bound, inside the host's load.
 *
 *   (no macro)         the resolver only chooses: the library keeps every
 *                      rule
 *   IFUNC_LOAD_THREAD  the resolver also starts a bare clone() thread that
 *                      writes a log line to /dev/null every millisecond for
 *                      as long as the process lives (the library is linked
 *                      -z nodelete, so it is never unmapped under it); a
 *                      pthread in a sanitized build, whose runtime cannot
 *                      follow a bare one
 */
#define _GNU_SOURCE 1
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define LOAD_PTHREAD 1
#include <pthread.h>
#endif

/* The drop-in's access function, under a name of its own. */
#define eZ80cpummuki chosen_access
#include "contract/tests/variant_mmu.c"
#undef eZ80cpummuki

typedef uint32_t (*accessfn)(uint32_t address, uint32_t data, uint32_t flags);

#if defined(IFUNC_LOAD_THREAD)
/* A thread of the process the host's runtime knows nothing of: system calls
 * by syscall() alone and nothing on its stack that a sanitizer would move. */
static const char log_line[] = "ifunc mmu: still here\n";
static const struct timespec a_millisecond = {0, 1000000};

/* Set once the thread has written its first line: the resolver waits for
 * it, so that the load has always logged by the time the host calls. */
static int first_line_written;

static int log_forever(void* unused) {
    (void)unused;
    const long fd = syscall(SYS_openat, AT_FDCWD, "/dev/null", O_WRONLY);
    for (;;) {
        syscall(SYS_write, fd, log_line, sizeof log_line - 1);
        __atomic_store_n(&first_line_written, 1, __ATOMIC_RELEASE);
        syscall(SYS_nanosleep, &a_millisecond, 0);
    }
    return 0;
}

#if defined(LOAD_PTHREAD)
static void* log_from_pthread(void* unused) {
    log_forever(unused);
    return 0;
}
#else
static char log_stack[1 << 16];
#endif
#endif

static accessfn choose_access(void) {
#if defined(IFUNC_LOAD_THREAD)
    static int started;
    if (!started) {
        started = 1;
#if defined(LOAD_PTHREAD)
        pthread_t thread;
        pthread_create(&thread, 0, log_from_pthread, 0);
#else
        clone(log_forever, log_stack + sizeof log_stack,
              CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM, 0);
#endif
        /* At most a few seconds, should the thread never run. */
        for (int i = 0; i < 5000 && !__atomic_load_n(&first_line_written, __ATOMIC_ACQUIRE); ++i) {
            syscall(SYS_nanosleep, &a_millisecond, 0);
        }
    }
#endif
    return chosen_access;
}

PAGEWARDEN_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags)
    __attribute__((ifunc("choose_access")));
