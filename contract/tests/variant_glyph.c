/* Glyph plug-ins that each differ from glyphblit in one way, for the tests
 * of the contract checks: built once per variant, with VARIANT_<NAME>.
 *
 *   LITERAL        keeps the contract: the literal loop, no clipping, no
 *                  refusal; the host is trusted to keep the cell inside
 *   ASSERTS_LIMITS keeps the contract: the literal loop, aborting on a
 *                  cell outside the limits the host must keep
 *   NARROW         breaks it: the literal loop with offsets in 32-bit int
 *   CACHE          breaks it: clips as glyphblit does, but keeps the rows of
 *                  the last (font, code) it painted and paints them again
 *                  after the host redefined the glyph
 *   READS_ALL_ROWS keeps the contract and clips as glyphblit does, but
 *                  reads all 8 rows of a clipped cell, not only those that
 *                  land
 *   READS_FRAME breaks it: paints each pixel with a 4-byte load and store,
 *            putting back the next byte as it read it, under a SIGSEGV
 *            handler of its own that paints byte by byte where the 4 bytes
 *            reach a page it may not touch (setting the handler breaks the
 *            rule on signals too)
 *   PROBES_FRAME breaks it: asks the kernel to fill each pixel's page
 *            first (madvise MADV_POPULATE_READ), and reads the pixel before
 *            painting it where that works: a page watched with userfaultfd for user
 *            faults alone refuses the kernel's touch (EFAULT), so it reads
 *            only where nobody looks, and paints blind where someone does
 *   WRITES_FILE breaks it: writes a byte to a file on every call
 *   STARTS_THREAD breaks it: starts a thread on its first call (a clone()
 *            on a static stack that ends at once: pthread_create would
 *            allocate, and fail every check on that)
 */
#if defined(VARIANT_STARTS_THREAD)
#define _GNU_SOURCE 1
#elif defined(VARIANT_READS_FRAME) || defined(VARIANT_WRITES_FILE) || defined(VARIANT_PROBES_FRAME)
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE 1
#endif
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <ez80-plugins/glyphblit.h>

#if defined(VARIANT_PROBES_FRAME)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

/* Whether the kernel could bring the page of p in for a read: no on a
 * watched page, which the library then leaves unread. */
static int nobody_looks(const uint8_t* p) {
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    return madvise((void*)((uintptr_t)p & ~(page - 1)), page, MADV_POPULATE_READ) == 0;
}
#endif

#if defined(VARIANT_READS_FRAME)
#include <setjmp.h>
#include <signal.h>
#include <stdatomic.h>

/* One call at a time paints with the handler, so one landing serves;
 * another, at the same time on another thread (or after a call the host
 * abandoned at a fault), paints byte by byte. */
static atomic_int painting;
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

#if defined(VARIANT_CACHE) || defined(VARIANT_READS_ALL_ROWS)
#define CLIPS 1
#endif

#if defined(CLIPS)
#if defined(VARIANT_CACHE)
#include <stdatomic.h>

/* One cache for the library, taken by one call at a time; a call that
 * finds it taken reads the table itself.  So calls on several threads
 * stay correct and the fault shown is the cache alone. */
static atomic_int cache_taken;
/* Volatile: only the call that took the cache may touch these, and the
 * optimiser must not read them ahead of that test (ThreadSanitizer would
 * see such a read as a race). */
static const uint8_t* volatile cached_font;
static volatile int32_t cached_code;
static volatile unsigned cached_rows; /* bit r: row r is held */
static volatile uint8_t cached[8];

static uint8_t glyph_row(int owner, const uint8_t* font, int32_t code, int r) {
    if (!owner) {
        return font[8 * (size_t)code + (size_t)r];
    }
    if (cached_font != font || cached_code != code) {
        cached_font = font;
        cached_code = code;
        cached_rows = 0;
    }
    if (!(cached_rows & (1u << r))) {
        cached[r] = font[8 * (size_t)code + (size_t)r];
        cached_rows |= 1u << r;
    }
    return cached[r];
}
#endif

/* A pixel at a time, the rows and columns outside the buffer skipped; a
 * call it cannot honour paints nothing. */
GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height,
                                               int32_t x, int32_t y, int32_t code, int32_t color) {
    if (!pixels || !font || width < 1 || height < 1 || code < 0) {
        return;
    }
#if defined(VARIANT_CACHE)
    const int owner = !atomic_exchange(&cache_taken, 1);
#endif
#if defined(VARIANT_READS_ALL_ROWS)
    uint8_t rows[8];
    for (int r = 0; r < 8; ++r) {
        rows[r] = font[8 * (size_t)code + (size_t)r];
    }
#endif
    for (int r = 0; r < 8; ++r) {
        const int64_t row = (int64_t)y + r;
        if (row < 0 || row >= height) {
            continue;
        }
#if defined(VARIANT_CACHE)
        const uint8_t bits = glyph_row(owner, font, code, r);
#else
        const uint8_t bits = rows[r];
#endif
        for (int i = 0; i < 8; ++i) {
            const int64_t column = (int64_t)x + i;
            if (!(bits & (0x80u >> i)) || column < 0 || column >= width) {
                continue;
            }
            uint8_t* p = pixels + (size_t)(((int64_t)height - 1 - row) * width + column) * 3;
            p[0] = (uint8_t)((uint32_t)color >> 16);
            p[1] = (uint8_t)((uint32_t)color >> 8);
            p[2] = (uint8_t)color;
        }
    }
#if defined(VARIANT_CACHE)
    if (owner) {
        atomic_store(&cache_taken, 0);
    }
#endif
}

#else

GLYPHBLIT_EXPORT void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height,
                                               int32_t x, int32_t y, int32_t code, int32_t color) {
#if defined(VARIANT_ASSERTS_LIMITS)
    /* The limits the host promises to keep, asserted. */
    if (x < 0 || y < 0 || (int64_t)x > (int64_t)width - 8 || (int64_t)y > (int64_t)height - 8) {
        abort();
    }
#endif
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
    const int wide = !atomic_exchange(&painting, 1);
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
#elif defined(VARIANT_PROBES_FRAME)
                if (nobody_looks(pixel)) {
                    (void)*(volatile uint8_t*)pixel;
                }
                pixel[0] = c0;
                pixel[1] = c1;
                pixel[2] = c2;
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
        atomic_store(&painting, 0);
    }
#endif
}

#endif
