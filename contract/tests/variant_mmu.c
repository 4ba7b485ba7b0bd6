/* MMU plug-ins that each differ from pagewarden in one way, for the tests
 * of the contract checks: built once per variant, with VARIANT_<NAME>.
 * Without a variant it is a drop-in for pagewarden: the literal walk, each
 * entry read at +2, +3, +1, +0, the functions bound when an access began
 * used to its end, nothing called when nothing is bound.
 *
 *   READ_ORDER  keeps the contract, reads each entry at +0, +1, +2, +3
 *   TRUSTS_HOST keeps the contract, calls the bound functions unchecked
 *   NO_WRAP     breaks it: refuses a directory-entry address past 2^32
 *   HIGH_SLOTS  breaks it: no permission check in directory slots 512-1022
 *   LATE        breaks it: no write-back after its 30000th mapped access
 *   WRITE_ORDER breaks it: writes an entry back at +3 .. +0
 *   CRASHES     keeps the contract, but traps on an access to 0xffffffff
 *   DIRTY_START breaks it: dirbase is 0xdeadbeef when the library is loaded
 *   HOST_DIRBASE breaks it: until dirbase is first written, a control-register
 *               read also reads the bound host's memory at the lane's
 *               number, as a library that took its load-time directory
 *               from its host would
 *   WRITE_BACK_CACHE breaks it: skips the write-back of the entry it last
 *               wrote back, even after the host cleared the bit again
 *   SAME_ACCESS_CACHE breaks it: skips the write-back when the identical
 *               access (address, data, flags, dirbase) finds the same
 *               entry it wrote back last time, the bit cleared again; it
 *               then forgets it, so a host that ages its pages by clearing
 *               the bit loses every second write-back
 *   HELPER_THREAD breaks it: makes its bus and fault calls from a thread of
 *               its own and waits for each (its first 100 accesses in a
 *               process, so that the million-access check stays quick);
 *               starting that thread breaks the rule on threads too
 *               (a clone() sharing the caller's thread-local storage; a
 *               pthread in a sanitized build)
 *   LOGS        breaks it: writes a line to standard error on its first calls
 *   READS_ENV   breaks it: reads an environment variable on every access,
 *               and skips the accessed-bit write-back when it is set
 *   STARTS_TIMER breaks it: sets an interval timer on its first call
 *   ENV_PAST_HOOK breaks it as READS_ENV does, through the C library's own
 *               getenv (dlsym(RTLD_NEXT)), past the one its host exports
 *   READS_ENVIRON breaks it as READS_ENV does, walking environ itself
 *
 * And four that break it where a real program on a scattered layout shows
 * it (plughost-run's tests hold them to a flat run):
 *   LOW_16      breaks it: translates the low 16 bits of the address alone
 *   ALIGNED_DIR breaks it: clears the low 2 bits of dirbase
 *   TABLE_4K    breaks it: clears 12 bits of a directory entry, not 10
 *   FRAME_24    breaks it: drops the top byte of a page frame
 */
#if defined(VARIANT_HELPER_THREAD)
#define _GNU_SOURCE 1
#elif defined(VARIANT_LOGS) || defined(VARIANT_READS_ENV) || defined(VARIANT_STARTS_TIMER)
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE 1
#elif defined(VARIANT_ENV_PAST_HOOK) || defined(VARIANT_READS_ENVIRON)
#define _GNU_SOURCE 1
#endif
#include <ez80-plugins/pagewarden.h>

#if defined(VARIANT_HELPER_THREAD)
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define HELPER_PTHREADS 1
#include <pthread.h>
#else
#include <linux/futex.h>
#include <sched.h>
#include <stdatomic.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#elif defined(VARIANT_LOGS)
#include <stdio.h>
#elif defined(VARIANT_READS_ENV)
#include <stdlib.h>
#elif defined(VARIANT_STARTS_TIMER)
#include <sys/time.h>
#elif defined(VARIANT_ENV_PAST_HOOK)
#include <dlfcn.h>
#elif defined(VARIANT_READS_ENVIRON)
#include <string.h>
#include <unistd.h>
#endif

#if defined(VARIANT_ENV_PAST_HOOK)
/* The getenv that comes after this library in the search order: the C
 * library's, not the host's. */
static int env_set(const char* name) {
    static char* (*c_getenv)(const char*);
    if (!c_getenv) {
        *(void**)&c_getenv = dlsym(RTLD_NEXT, "getenv");
    }
    return c_getenv && c_getenv(name);
}
#elif defined(VARIANT_READS_ENVIRON)
/* No call at all: the variables as the process holds them. */
static int env_set(const char* name) {
    const size_t length = strlen(name);
    for (char** entry = environ; entry && *entry; ++entry) {
        if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return 1;
        }
    }
    return 0;
}
#endif

#if defined(VARIANT_DIRTY_START)
static uint32_t dirbase = 0xDEADBEEFu;
#else
static uint32_t dirbase;
#endif
static busfn bound_bus;
static faultfn bound_fault;

#if defined(VARIANT_HELPER_THREAD)
/* One call at a time is handed to the helper, which makes it and wakes the
 * caller.  The helper is a bare clone() on a static stack, sharing the
 * caller's thread-local storage, as pthread_create would allocate: to the
 * host's thread-local state it looks like the caller's own thread.  In a
 * sanitized build, whose runtime cannot follow such a thread (and where
 * allocation is not counted), it is a pthread with a mutex and condition.
 * Without a helper (it could not be started) calls are direct. */
static int helper_state; /* 0 not started, 1 running, 2 could not start */
static int use_helper;
static busfn job_bus;
static faultfn job_fault;
static uint32_t job_address, job_data, job_flags, job_result;

static void do_job(void) {
    if (job_bus) {
        job_result = job_bus(job_address, job_data, job_flags);
    } else {
        job_fault(job_address);
    }
}

#if defined(HELPER_PTHREADS)
static pthread_mutex_t job_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t job_changed = PTHREAD_COND_INITIALIZER;
static int job_state; /* 0 idle, 1 a job waits, 2 done */

static void* helper(void* unused) {
    pthread_mutex_lock(&job_lock);
    for (;;) {
        while (job_state != 1) {
            pthread_cond_wait(&job_changed, &job_lock);
        }
        do_job();
        job_state = 2;
        pthread_cond_broadcast(&job_changed);
    }
    return unused;
}

static int start_helper(void) {
    pthread_t thread;
    if (pthread_create(&thread, 0, helper, 0) != 0) {
        return 0;
    }
    pthread_detach(thread);
    return 1;
}

static void hand_over(void) {
    pthread_mutex_lock(&job_lock);
    job_state = 1;
    pthread_cond_broadcast(&job_changed);
    while (job_state != 2) {
        pthread_cond_wait(&job_changed, &job_lock);
    }
    job_state = 0;
    pthread_mutex_unlock(&job_lock);
}
#else
static _Atomic int job_state; /* 0 idle, 1 a job waits, 2 done */
static unsigned char helper_stack[64 * 1024] __attribute__((aligned(64)));

static void futex_wait(_Atomic int* word, int value) { syscall(SYS_futex, word, FUTEX_WAIT, value, 0, 0, 0); }
static void futex_wake(_Atomic int* word) { syscall(SYS_futex, word, FUTEX_WAKE, 1, 0, 0, 0); }

static int helper(void* unused) {
    (void)unused;
    for (;;) {
        for (int seen; (seen = atomic_load(&job_state)) != 1;) {
            futex_wait(&job_state, seen);
        }
        do_job();
        atomic_store(&job_state, 2);
        futex_wake(&job_state);
    }
    return 0;
}

static int start_helper(void) {
    const int thread_flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    return clone(helper, helper_stack + sizeof helper_stack, thread_flags, 0) > 0;
}

static void hand_over(void) {
    atomic_store(&job_state, 1);
    futex_wake(&job_state);
    while (atomic_load(&job_state) != 2) {
        futex_wait(&job_state, 1);
    }
    atomic_store(&job_state, 0);
}
#endif

static uint32_t on_helper(busfn bus, faultfn fault, uint32_t address, uint32_t data, uint32_t flags) {
    if (helper_state == 0) {
        helper_state = start_helper() ? 1 : 2;
    }
    job_bus = bus;
    job_fault = fault;
    job_address = address;
    job_data = data;
    job_flags = flags;
    if (helper_state != 1 || !use_helper) {
        do_job();
    } else {
        hand_over();
    }
    return job_result;
}
#define BUS(bus, address, data, flags) on_helper(bus, 0, address, data, flags)
#define FAULT(fault, address) ((void)on_helper(0, fault, address, 0, 0))
#else
#define BUS(bus, address, data, flags) bus(address, data, flags)
#define FAULT(fault, address) fault(address)
#endif

static uint32_t read_entry(busfn bus, uint32_t at) {
#if defined(VARIANT_READ_ORDER)
    static const uint32_t order[4] = {0, 1, 2, 3};
#else
    static const uint32_t order[4] = {2, 3, 1, 0};
#endif
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= (BUS(bus, at + order[i], 0, ACC_READ) & 0xFFu) << (8 * order[i]);
    }
    return value;
}

static uint32_t miss(faultfn fault, uint32_t address) {
#if !defined(VARIANT_TRUSTS_HOST)
    if (fault)
#endif
    {
        FAULT(fault, address);
    }
    return 0;
}

PAGEWARDEN_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn fault) {
    bound_bus = mem;
    bound_fault = fault;
}

PAGEWARDEN_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        const uint32_t lane = address & 0xFFu;
        if (lane > 3) {
            return PAGEWARDEN_LANE_INVALID;
        }
        const uint32_t shift = 8 * lane;
#if defined(VARIANT_HOST_DIRBASE)
        static int dirbase_written;
        if ((flags & ACC_READ) && !dirbase_written && bound_bus) {
            bound_bus(lane, 0, ACC_READ);
        }
        dirbase_written = dirbase_written || !(flags & ACC_READ);
#endif
        if (flags & ACC_READ) {
            return (dirbase >> shift) & 0xFFu;
        }
        dirbase = (dirbase & ~(0xFFu << shift)) | ((data & 0xFFu) << shift);
        return 0;
    }
    const busfn bus = bound_bus;
    const faultfn fault = bound_fault;
#if defined(VARIANT_HELPER_THREAD)
    static unsigned accesses;
    use_helper = accesses < 100;
    ++accesses;
#elif defined(VARIANT_LOGS)
    static unsigned logged;
    if (logged < 2) {
        ++logged;
        fprintf(stderr, "variant mmu: translating %08x\n", (unsigned)address);
    }
#elif defined(VARIANT_STARTS_TIMER)
    static int timer_set;
    if (!timer_set) {
        /* An hour: it never fires while a check runs. */
        const struct itimerval hourly = {{3600, 0}, {3600, 0}};
        timer_set = 1;
        setitimer(ITIMER_REAL, &hourly, 0);
    }
#endif
#if !defined(VARIANT_TRUSTS_HOST)
    if (!bus) {
        return 0;
    }
#endif
#if defined(VARIANT_CRASHES)
    if (address == 0xFFFFFFFFu) {
        __builtin_trap();
    }
#endif
#if defined(VARIANT_LOW_16)
    address &= 0xFFFFu;
#endif
    const uint32_t slot = address >> 22;
#if defined(VARIANT_NO_WRAP)
    if ((uint64_t)dirbase + 4u * (uint64_t)slot > 0xFFFFFFFFu) {
        return miss(fault, address);
    }
#endif
#if defined(VARIANT_ALIGNED_DIR)
    const uint32_t dir = read_entry(bus, (dirbase & ~3u) + slot * 4);
#else
    const uint32_t dir = read_entry(bus, dirbase + slot * 4);
#endif
    if (!(dir & PG_PRESENT)) {
        return miss(fault, address);
    }
#if defined(VARIANT_TABLE_4K)
    const uint32_t at = (dir & 0xFFFFF000u) + ((address >> 12) & 0x3FFu) * 4;
#else
    const uint32_t at = (dir & PAGEWARDEN_TABLE_MASK) + ((address >> 12) & 0x3FFu) * 4;
#endif
    uint32_t entry = read_entry(bus, at);
    const uint32_t needed = (flags & ACC_READ) ? PG_READ : PG_WRITE;
    int allowed = (entry & needed) != 0;
#if defined(VARIANT_HIGH_SLOTS)
    allowed = allowed || (slot >= 512 && slot <= 1022);
#endif
    if (!(entry & PG_PRESENT) || !allowed) {
        return miss(fault, address);
    }
    int write_back = !(entry & PG_ACCESSED);
#if defined(VARIANT_WRITE_BACK_CACHE)
    /* Remembers the last entry written back and where, and takes an entry
       that matches it, accessed bit aside, for one already written. */
    static uint32_t cached_at, cached_entry;
    static int cached;
    if (write_back && cached && cached_at == at && cached_entry == (entry | PG_ACCESSED)) {
        write_back = 0;
    } else if (write_back) {
        cached = 1;
        cached_at = at;
        cached_entry = entry | PG_ACCESSED;
    }
#endif
#if defined(VARIANT_SAME_ACCESS_CACHE)
    /* The last access that wrote an entry back, and the entry it found. */
    static uint32_t last_address, last_data, last_flags, last_dirbase, last_entry;
    static int remembered;
    if (write_back) {
        const int same = remembered && last_address == address && last_data == data && last_flags == flags &&
                         last_dirbase == dirbase && last_entry == entry;
        remembered = !same;
        write_back = !same;
        last_address = address;
        last_data = data;
        last_flags = flags;
        last_dirbase = dirbase;
        last_entry = entry;
    }
#endif
#if defined(VARIANT_READS_ENV)
    write_back = write_back && !getenv("VARIANT_MMU_NO_WRITE_BACK");
#elif defined(VARIANT_ENV_PAST_HOOK) || defined(VARIANT_READS_ENVIRON)
    write_back = write_back && !env_set("VARIANT_MMU_NO_WRITE_BACK");
#endif
#if defined(VARIANT_LATE)
    static uint32_t translations;
    ++translations;
    write_back = write_back && translations <= 30000;
#endif
    if (write_back) {
        entry |= PG_ACCESSED;
#if defined(VARIANT_WRITE_ORDER)
        static const uint32_t order[4] = {3, 2, 1, 0};
#else
        static const uint32_t order[4] = {0, 1, 2, 3};
#endif
        for (int i = 0; i < 4; ++i) {
            BUS(bus, at + order[i], (entry >> (8 * order[i])) & 0xFFu, 0);
        }
    }
    uint32_t final_flags = flags;
    if (entry & PG_ATTREN) {
        final_flags = (flags & ACC_READ) | ACC_ATTRMARK | (((entry >> PAGEWARDEN_PG_ATTR_SHIFT) & 3u) << 24);
    }
#if defined(VARIANT_FRAME_24)
    return BUS(bus, (entry & 0x00FFF000u) | (address & 0xFFFu), data, final_flags);
#else
    return BUS(bus, (entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu), data, final_flags);
#endif
}
