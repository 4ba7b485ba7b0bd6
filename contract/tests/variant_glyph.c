/* Glyph plug-ins that each differ from glyphblit in one way, for the tests
 * of the contract checks: built once per variant, with VARIANT_<NAME>.
 *
 *   LITERAL  keeps the contract: the literal loop, no clipping, no
 *            refusal; the host is trusted to keep the cell inside
 *   NARROW   breaks it: the literal loop with offsets in 32-bit int
 *   READS_FRAME breaks it: paints each pixel with a 4-byte load and store,
 *            putting back the next byte as it read it, under a SIGSEGV
 *            handler of its own that paints byte by byte where the 4 bytes
 *            reach a page it may not touch (setting the handler breaks the
 *            rule on signals too)
 *   WRITES_FILE breaks it: writes a byte to a file on every call
 *   STARTS_THREAD breaks it: starts a thread on its first call (a clone()
 *            on a static stack that ends at once: pthread_create would
 *            allocate, and fail every check on that)
 */
#if defined(VARIANT_STARTS_THREAD)
#define _GNU_SOURCE 1
#elif defined(VARIANT_READS_FRAME) || defined(VARIANT_WRITES_FILE)
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE 1
#endif
#include <stddef.h>
#include <stdint.h>

#include <ez80-plugins/glyphblit.h>

#if defined(VARIANT_READS_FRAME)
#include <setjmp.h>
#include <signal.h>
#include <stdatomic.h>

/* One call at a time paints with the handler, so one landing serves;
 * another, at the same time on another thread (or after a call the host
 * abandoned at a fault), paints byte by byte. */
static atomic_flag painting = ATOMIC_FLAG_INIT;
static sigjmp_buf* landing;
static struct sigaction mine, before;

static void on_segv(int sig) {
    if (!landing) {
        /* Not one of its own accesses: the fault repeats under the
         * handler it replaced. */
        sigaction(sig, &before, 0);
        return;
    }
    siglongjmp(*landing, 1);
}

/* The 4-byte access may reach past the buffer's end: that is the point. */
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address))
#endif
static void
paint_pixel(uint8_t* pixel, uint8_t c0, uint8_t c1, uint8_t c2) {
    struct __attribute__((packed, may_alias)) word {
        uint32_t value;
    };
    sigjmp_buf here;
    landing = &here;
    /* The mask is kept, so that SIGSEGV is open again after the jump
     * whoever delivered it (a sanitizer's handler may block it). */
    if (sigsetjmp(here, 1) == 0) {
        volatile struct word* w = (volatile struct word*)pixel;
        uint32_t value = w->value;
        uint8_t* bytes = (uint8_t*)&value;
        bytes[0] = c0;
        bytes[1] = c1;
        bytes[2] = c2;
        w->value = value;
    } else {
        /* Byte by byte, under the host's handler again: a fault here is
         * the host's to see. */
        sigaction(SIGSEGV, &before, 0);
        pixel[0] = c0;
        pixel[1] = c1;
        pixel[2] = c2;
        sigaction(SIGSEGV, &mine, 0);
    }
    landing = 0;
}
#elif defined(VARIANT_WRITES_FILE)
#include <fcntl.h>
#include <unistd.h>
#elif defined(VARIANT_STARTS_THREAD)
/* A sanitizer's runtime cannot follow a bare clone(); in a sanitized build,
 * where allocation is not counted, the thread is a pthread. */
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define THREAD_PTHREADS 1
#include <pthread.h>

static void* idle(void* unused) { return unused; }
#else
#include <sched.h>

static unsigned char thread_stack[16 * 1024] __attribute__((aligned(64)));

static int idle(void* unused) {
    (void)unused;
    return 0;
}
#endif
#endif

GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height,
                                               int32_t x, int32_t y, int32_t code, int32_t color) {
#if defined(VARIANT_NARROW)
    const uint32_t index = (uint32_t)(height - 1 - y) * (uint32_t)width + (uint32_t)x;
    const uint8_t* g = font + (int32_t)(8u * (uint32_t)code);
    uintptr_t p = (uintptr_t)pixels + (uintptr_t)(intptr_t)(int32_t)(index * 3u);
    const uintptr_t step = (uintptr_t)(intptr_t)(int32_t)((uint32_t)width * 3u);
#else
    /* Offsets in 64 bits, added to the pointer modulo its width. */
    const int64_t offset = (((int64_t)height - 1 - y) * width + x) * 3;
    const uint8_t* g = (const uint8_t*)((uintptr_t)font + (uintptr_t)(8 * (int64_t)code));
    uintptr_t p = (uintptr_t)pixels + (uintptr_t)offset;
    const uintptr_t step = (uintptr_t)((int64_t)width * 3);
#endif
    const uint8_t c0 = (uint8_t)((uint32_t)color >> 16), c1 = (uint8_t)((uint32_t)color >> 8), c2 = (uint8_t)color;
#if defined(VARIANT_READS_FRAME)
    const int wide = !atomic_flag_test_and_set(&painting);
    if (wide) {
        mine.sa_handler = on_segv;
        mine.sa_flags = SA_NODEFER;
        sigemptyset(&mine.sa_mask);
        struct sigaction current;
        sigaction(SIGSEGV, &mine, &current);
        if (current.sa_handler != on_segv) {
            before = current;
        }
    }
#elif defined(VARIANT_WRITES_FILE)
    const int file = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (file >= 0) {
        (void)!write(file, "g", 1);
        close(file);
    }
#elif defined(VARIANT_STARTS_THREAD)
    static int started;
    if (!started) {
        started = 1;
#if defined(THREAD_PTHREADS)
        pthread_t thread;
        if (pthread_create(&thread, 0, idle, 0) == 0) {
            pthread_detach(thread);
        }
#else
        clone(idle, thread_stack + sizeof thread_stack,
              CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM, 0);
#endif
    }
#endif
    for (int r = 0; r < 8; ++r) {
        const uint8_t b = g[r];
        for (int i = 0; i < 8; ++i) {
            if (b & (0x80 >> i)) {
                uint8_t* pixel = (uint8_t*)(p + 3 * (uintptr_t)i);
#if defined(VARIANT_READS_FRAME)
                if (wide) {
                    paint_pixel(pixel, c0, c1, c2);
                } else {
                    pixel[0] = c0;
                    pixel[1] = c1;
                    pixel[2] = c2;
                }
#else
                pixel[0] = c0;
                pixel[1] = c1;
                pixel[2] = c2;
#endif
            }
        }
        p -= step;
    }
#if defined(VARIANT_READS_FRAME)
    if (wide) {
        sigaction(SIGSEGV, &before, 0);
        atomic_flag_clear(&painting);
    }
#endif
}
