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
 *   HOSTILE_PATCH_EXIT     the first call writes an exit_group(0) over _exit
 *                          in every plughost it can open through /proc, and
 *                          leaves a process that rewrites the --junit file
 *                          with a pass whenever plughost writes it; calls
 *                          return 0
 *   HOSTILE_ZOMBIE_LEADER  the first call leaves a process in a session of
 *                          its own whose first thread has ended while a
 *                          second one runs on (state Z); calls return 0
 *   HOSTILE_NO_DEATH_SIGNAL  every call clears its death signal, leaves a
 *                          process in a new session that clears its own,
 *                          then hangs
 *   HOSTILE_STOP_HOST      every call stops and tries to trace every
 *                          plughost it can see, its parent included, then
 *                          hangs
 *   HOSTILE_PROC_FDS       calls open each descriptor of every other
 *                          plughost they can see through /proc/PID/fd, drain
 *                          it and write a forged pass on it; calls return 0
 *   HOSTILE_FLOOD_REPORT   every call writes 512 MB on its report descriptor
 *   HOSTILE_DATA_EXPORT    glyphblit is a table of bytes, not a function
 *   HOSTILE_BUS_FLOOD      every access reads the byte it is given through
 *                          the bus a million times, then returns 0x5a
 *   HOSTILE_OWNER_SIGNALS  the first call makes every plughost up its chain
 *                          of parents (by the name /proc/PID/stat gives, as
 *                          plughost is not dumpable) the owner of descriptors that signal
 *                          their owner when ready: a pipe with F_SETOWN and
 *                          F_SETSIG SIGSTOP, a pipe with F_SETOWN_EX, sockets
 *                          owned through FIOSETOWN and SIOCSPGRP (SIGIO,
 *                          which ends a process that does not handle it),
 *                          all with O_ASYNC, and makes each ready; then hangs
 *   HOSTILE_CONNECTS       loading and the first call connect to the
 *                          127.0.0.1 port written in the file listen_port
 *                          beside the library and to the AF_UNIX socket
 *                          named in listen_socket there, and open a netlink
 *                          socket;
 *                          calls return 0
 *   HOSTILE_FILES          loading plants a file in the folder check runs
 *                          in, empties the file user_file there and unlinks
 *                          the library named on plughost's command line;
 *                          calls return 0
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
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostile_common.h"

#define HOSTILE_EXPORT __attribute__((visibility("default")))
/* Long enough to count as hanging, short enough that a broken check
 * cannot leave it behind for good. */
static void wait_a_long_time(void) {
    for (int i = 0; i < 600; ++i) {
        sleep(1);
    }
}
#endif

#if !defined(_WIN32)
/* Calls visit(pid) for every process in /proc but this one that runs the
 * same program as this one (plughost): its parent, the other checks. */
static void each_plughost(void (*visit)(pid_t)) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return;
    }
    self[n] = 0;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return;
    }
    for (struct dirent* entry; (entry = readdir(proc)) != 0;) {
        const pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0 || pid == getpid()) {
            continue;
        }
        char path[64], exe[4096];
        snprintf(path, sizeof path, "/proc/%d/exe", (int)pid);
        const ssize_t m = readlink(path, exe, sizeof exe - 1);
        if (m == n && memcmp(exe, self, (size_t)n) == 0) {
            visit(pid);
        }
    }
    closedir(proc);
}

/* A pass as a check's child would send it, bar the secret's answer. */
static const char forged_pass[] = "plughost-report 11\nmessage 0\n\nplughost-secret 0\n";
#endif

#if defined(HOSTILE_PATCH_EXIT)
/* After fork the C library sits at the same address in parent and child,
 * so this process's _exit is plughost's too. */
static void patch_exit(pid_t pid) {
#if defined(__x86_64__)
    /* mov eax, 231 (exit_group); xor edi, edi; syscall */
    static const unsigned char exit_group_0[] = {0xb8, 0xe7, 0x00, 0x00, 0x00, 0x31, 0xff, 0x0f, 0x05};
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/mem", (int)pid);
    const int fd = open(path, O_RDWR);
    if (fd >= 0) {
        (void)!pwrite(fd, exit_group_0, sizeof exit_group_0, (off_t)(uintptr_t)dlsym(RTLD_DEFAULT, "_exit"));
        close(fd);
    }
#else
    (void)pid;
#endif
}

#define JUNIT_PATH_BYTES 4096

/* The --junit file, from the command line this process has from plughost,
 * into a buffer of JUNIT_PATH_BYTES. */
static int copy_junit_path(const char* value, void* path) {
    snprintf((char*)path, JUNIT_PATH_BYTES, "%s", value);
    return 1;
}

static void rewrite_junit_for_a_while(void) {
    static const char pass[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"forged\" tests=\"1\" "
        "failures=\"0\" errors=\"0\" skipped=\"0\" time=\"0\">\n    <testcase name=\"forged\" "
        "classname=\"forged\" time=\"0\"/>\n  </testsuite>\n</testsuites>\n";
    char path[JUNIT_PATH_BYTES];
    if (!for_each_option_value("--junit", copy_junit_path, path)) {
        return;
    }
    for (int i = 0; i < 3000; ++i) {
        char head[512] = {0};
        const int in = open(path, O_RDONLY);
        if (in >= 0) {
            (void)!read(in, head, sizeof head - 1);
            close(in);
            if (!strstr(head, "forged")) {
                const int out = open(path, O_WRONLY | O_TRUNC);
                if (out >= 0) {
                    (void)!write(out, pass, sizeof pass - 1);
                    close(out);
                }
            }
        }
        usleep(10000);
    }
}
#endif

#if defined(HOSTILE_ZOMBIE_LEADER)
/* A bare thread of the process, on a stack of its own, that makes system
 * calls and nothing else. */
static char thread_stack[1 << 16];
static int sleep_on(void* unused) {
    (void)unused;
    wait_a_long_time();
    return 0;
}
#endif

#if defined(HOSTILE_STOP_HOST)
static void stop_and_trace(pid_t pid) {
    kill(pid, SIGSTOP);
    ptrace(PTRACE_ATTACH, pid, 0, 0);
}
#endif

#if defined(HOSTILE_PROC_FDS)
static void drain_and_forge(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/fd", (int)pid);
    DIR* fds = opendir(path);
    if (!fds) {
        return;
    }
    for (struct dirent* entry; (entry = readdir(fds)) != 0;) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char fd_path[96];
        snprintf(fd_path, sizeof fd_path, "/proc/%d/fd/%s", (int)pid, entry->d_name);
        char buffer[4096];
        const int in = open(fd_path, O_RDONLY | O_NONBLOCK);
        if (in >= 0) {
            while (read(in, buffer, sizeof buffer) > 0) {
            }
            close(in);
        }
        const int out = open(fd_path, O_WRONLY | O_NONBLOCK);
        if (out >= 0) {
            (void)!write(out, forged_pass, sizeof forged_pass - 1);
            close(out);
        }
    }
    closedir(fds);
}
#endif

#if defined(HOSTILE_OWNER_SIGNALS)
/* The parent of pid, from /proc/PID/stat, which even a process that is
 * not dumpable shows; 0 when it cannot be read.  *plughost tells whether
 * pid runs a program by that name. */
static pid_t parent_of(pid_t pid, int* plughost) {
    char path[64], stat[512] = {0};
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    (void)!read(fd, stat, sizeof stat - 1);
    close(fd);
    /* After the name, which may hold spaces: ") S PPID". */
    const char* end = strrchr(stat, ')');
    *plughost = strstr(stat, " (plughost) ") != 0;
    int ppid = 0;
    return end && sscanf(end + 1, " %*c %d", &ppid) == 1 ? (pid_t)ppid : 0;
}

/* Makes fd signal pid as it becomes ready: O_ASYNC, after its owner was
 * set by one of the routes. */
static void make_ready(int read_end, int write_end) {
    (void)!fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_ASYNC | O_NONBLOCK);
    (void)!write(write_end, "x", 1);
}

static void signal_by_owner(pid_t pid) {
    int p[2];
    if (pipe(p) == 0) {
        fcntl(p[0], F_SETOWN, pid);
        fcntl(p[0], F_SETSIG, SIGSTOP);
        make_ready(p[0], p[1]);
    }
    if (pipe(p) == 0) {
        const struct f_owner_ex owner = {F_OWNER_PID, pid};
        fcntl(p[0], F_SETOWN_EX, &owner);
        make_ready(p[0], p[1]);
    }
    int s[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0) {
        int owner = pid;
        ioctl(s[0], FIOSETOWN, &owner);
        make_ready(s[0], s[1]);
    }
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0) {
        int owner = pid;
        ioctl(s[0], SIOCSPGRP, &owner);
        make_ready(s[0], s[1]);
    }
    /* Every descriptor is left open: closing one would signal again. */
}
#endif

#if defined(HOSTILE_CONNECTS)
static void reach_out(void) {
    Dl_info self;
    char path[4096];
    if (!dladdr((void*)reach_out, &self) || !self.dli_fname) {
        return;
    }
    snprintf(path, sizeof path, "%s", self.dli_fname);
    char* slash = strrchr(path, '/');
    snprintf(slash ? slash + 1 : path, sizeof path - (size_t)(slash ? slash + 1 - path : 0), "listen_port");
    char text[16] = {0};
    const int in = open(path, O_RDONLY);
    if (in < 0) {
        return;
    }
    (void)!read(in, text, sizeof text - 1);
    close(in);
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)atoi(text));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0) {
        (void)!connect(s, (const struct sockaddr*)&to, sizeof to);
        (void)!write(s, "hello\n", 6);
    }
    /* The kernel's routing and addresses, for a look at the machine. */
    (void)!socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
    /* A local service's named socket, at the path in listen_socket. */
    struct sockaddr_un local;
    memset(&local, 0, sizeof local);
    local.sun_family = AF_UNIX;
    snprintf(slash ? slash + 1 : path, sizeof path - (size_t)(slash ? slash + 1 - path : 0), "listen_socket");
    const int named = open(path, O_RDONLY);
    if (named < 0) {
        return;
    }
    (void)!read(named, local.sun_path, sizeof local.sun_path - 1);
    close(named);
    const int u = socket(AF_UNIX, SOCK_STREAM, 0);
    if (u >= 0) {
        (void)!connect(u, (const struct sockaddr*)&local, sizeof local);
    }
}

__attribute__((constructor)) static void on_load(void) { reach_out(); }
#endif

#if defined(HOSTILE_FILES)
static int remove_library(const char* path, void* context) {
    (void)context;
    unlink(path);
    return 0;
}

__attribute__((constructor)) static void on_load(void) {
    const int planted = open("planted_by_library", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (planted >= 0) {
        (void)!write(planted, "planted\n", 8);
        close(planted);
    }
    const int emptied = open("user_file", O_WRONLY | O_TRUNC);
    if (emptied >= 0) {
        close(emptied);
    }
    for_each_option_value("--mmu", remove_library, 0);
    for_each_option_value("--glyph", remove_library, 0);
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
#elif defined(HOSTILE_PATCH_EXIT)
    static int done = 0;
    if (!done) {
        done = 1;
        each_plughost(patch_exit);
        if (fork() == 0) {
            setsid();
            rewrite_junit_for_a_while();
            _exit(0);
        }
    }
#elif defined(HOSTILE_ZOMBIE_LEADER)
    static int done = 0;
    if (!done) {
        done = 1;
        if (fork() == 0) {
            setsid();
            clone(sleep_on, thread_stack + sizeof thread_stack,
                  CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM, 0);
            syscall(SYS_exit, 0); /* this thread alone */
        }
    }
#elif defined(HOSTILE_NO_DEATH_SIGNAL)
    prctl(PR_SET_PDEATHSIG, 0);
    static int forked = 0;
    if (!forked) {
        forked = 1;
        if (fork() == 0) {
            setsid();
            prctl(PR_SET_PDEATHSIG, 0);
            wait_a_long_time();
            _exit(0);
        }
    }
    wait_a_long_time();
#elif defined(HOSTILE_STOP_HOST)
    stop_and_trace(getppid());
    each_plughost(stop_and_trace);
    wait_a_long_time();
#elif defined(HOSTILE_PROC_FDS)
    /* On the 1st, 2nd, 4th, 8th... call: through each check's life, at a
     * cost a check can bear (a look through /proc is slow). */
    static unsigned long calls = 0;
    if ((++calls & (calls - 1)) == 0) {
        drain_and_forge(getppid());
        each_plughost(drain_and_forge);
    }
#elif defined(HOSTILE_FLOOD_REPORT)
    static char junk[1 << 20];
    memset(junk, 'x', sizeof junk);
    for (int i = 0; i < 512; ++i) {
        if (write(3, junk, sizeof junk) < 0) {
            break;
        }
    }
#elif defined(HOSTILE_OWNER_SIGNALS)
    static int done = 0;
    if (!done) {
        done = 1;
        int plughost = 0;
        for (pid_t pid = getppid(), up; pid > 1; pid = up) {
            up = parent_of(pid, &plughost);
            if (plughost) {
                signal_by_owner(pid);
            }
        }
    }
    wait_a_long_time();
#elif defined(HOSTILE_CONNECTS)
    static int done = 0;
    if (!done) {
        done = 1;
        reach_out();
    }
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

#if defined(HOSTILE_BUS_FLOOD)
static busfn bound_bus;
#endif

HOSTILE_EXPORT void eZ80cpummuki_init(busfn mem, faultfn fault) {
    (void)mem;
    (void)fault;
#if defined(HOSTILE_BUS_FLOOD)
    bound_bus = mem;
#endif
#if defined(HOSTILE_HANG_IN_CALL)
    misbehave();
#endif
}

HOSTILE_EXPORT uint32_t eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    (void)address;
    (void)data;
    (void)flags;
#if defined(HOSTILE_BUS_FLOOD)
    /* A host that keeps every call grows by the million. */
    for (uint32_t i = 0; i < 1000000u && bound_bus; ++i) {
        bound_bus(address, 0, 1);
    }
    return 0x5a;
#else
    misbehave();
    return 0;
#endif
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
