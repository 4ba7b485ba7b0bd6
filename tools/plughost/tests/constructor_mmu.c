/* The contract tests' drop-in MMU (variant_mmu.c) with a constructor that
 * leaves something of the process changed after its load, where none of
 * its calls can be seen doing it: the constructor runs on the checking
 * thread inside the host's load.  Its calls keep every rule.
 *
 *   CTOR_SIGNAL_HANDLER  installs a SIGALRM handler
 *   CTOR_INTERVAL_TIMER  arms ITIMER_REAL (an hour away: it never fires
 *                        within a check)
 *   CTOR_POSIX_TIMER     creates a POSIX timer (timer_create), not armed
 *   CTOR_OPEN_FILE       opens its own library file and keeps it open
 *   CTOR_TIMERFD         creates a timerfd, not armed, and keeps it open
 */
#define _GNU_SOURCE 1
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "contract/tests/variant_mmu.c"

#if defined(CTOR_OPEN_FILE)
static const char in_this_library = 0;
#endif

#if defined(CTOR_SIGNAL_HANDLER)
static void on_alarm(int sig) { (void)sig; }
#endif

__attribute__((constructor)) static void on_load(void) {
#if defined(CTOR_SIGNAL_HANDLER)
    signal(SIGALRM, on_alarm);
#elif defined(CTOR_INTERVAL_TIMER)
    const struct itimerval an_hour = {{0, 0}, {3600, 0}};
    setitimer(ITIMER_REAL, &an_hour, 0);
#elif defined(CTOR_POSIX_TIMER)
    struct sigevent none = {0};
    none.sigev_notify = SIGEV_NONE;
    timer_t timer;
    timer_create(CLOCK_MONOTONIC, &none, &timer);
#elif defined(CTOR_TIMERFD)
    (void)timerfd_create(CLOCK_MONOTONIC, 0);
#elif defined(CTOR_OPEN_FILE)
    Dl_info self;
    if (dladdr(&in_this_library, &self) && self.dli_fname) {
        (void)open(self.dli_fname, O_RDONLY);
    }
#endif
}
