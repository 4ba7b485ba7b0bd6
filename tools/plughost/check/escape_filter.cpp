#include "escape_filter.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/userfaultfd.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "contract/under_valgrind.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace plughost {

namespace {

// Reaching another process: tracing it, its memory, its descriptors.
constexpr const char* kOtherProcesses[] = {
    "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "pidfd_open", "pidfd_getfd", "pidfd_send_signal",
};

// Leaving the namespaces, the mount table and the process group the child
// was given: a new namespace or a mount could uncover plughost's /proc, a
// new session or group would be out of reach of a kill by group.
constexpr const char* kLeavingTheSandbox[] = {
    "unshare", "setns",   "mount",    "umount2", "pivot_root",    "chroot", "open_tree", "move_mount",
    "fsopen",  "fsmount", "fsconfig", "fspick",  "mount_setattr", "setsid", "setpgid",
};

// What the kernel's own hardening guides deny any sandboxed process: the
// keyring shared by the user's processes, programs loaded into the kernel,
// and page faults handled in user space for the kernel's own accesses, which
// make races with the kernel easy to win (userfaultfd for user-mode faults
// alone is left: the check's watch of the frame buffer uses it).
constexpr const char* kKernelSurface[] = {
    "keyctl",
    "add_key",
    "request_key",
    "bpf",
    "perf_event_open",
    "kexec_load",
    "kexec_file_load",
    "init_module",
    "finit_module",
    "delete_module",
    // Its submissions open, write, connect and unlink out of this filter's
    // sight.
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
    // A hang-up of the shared terminal, which signals plughost's group.
    "vhangup",
};

// Signals to anything but this process: plughost, another check, a
// process the check started.  raise() and abort() send to this process
// and still work.
constexpr const char* kSignalsByProcess[] = {"kill", "tgkill", "tkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"};

// Namespace flags of clone, the system call under fork and threads.
constexpr unsigned long kNamespaceFlags[] = {CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNS,    CLONE_NEWNET,
                                             CLONE_NEWIPC,  CLONE_NEWUTS, CLONE_NEWCGROUP};

// prctl requests that undo what the child was given: its death signal
// (it would outlive plughost), its dumpable state, who may trace it.
constexpr unsigned long kPrctlUndo[] = {PR_SET_PDEATHSIG, PR_SET_DUMPABLE, PR_SET_PTRACER};

// ioctls that push input into, or change, the terminal plughost shares.
constexpr unsigned long kTerminalInjection[] = {TIOCSTI, TIOCLINUX};

// Signals the kernel sends on a process's behalf, with no kill().  A
// descriptor's owner gets SIGIO, SIGURG or the signal F_SETSIG names when
// it becomes ready: owned by plughost, a pipe and one write would stop or
// kill it.  The shared terminal signals its foreground group, plughost's:
// SIGTTOU and SIGTTIN once another group holds the foreground, SIGWINCH on
// a new size, SIGHUP on a hang-up, any signal on a pseudo-terminal's
// master.  Owning a descriptor, and the terminal, is left to plughost:
// the fcntl and ioctl requests that set an owner, a signal or the
// foreground are refused, whatever the descriptor.
constexpr unsigned long kFcntlOwner[] = {F_SETOWN, F_SETOWN_EX, F_SETSIG};
constexpr unsigned long kIoctlSignals[] = {FIOSETOWN, SIOCSPGRP, TIOCSPGRP, TIOCSWINSZ,
                                           TIOCNOTTY, TIOCSCTTY, TIOCSIG,   TIOCVHANGUP};

struct FilterDeleter {
    void operator()(void* ctx) const { seccomp_release(ctx); }
};

std::string error_text(const char* what, int rc) { return std::string(what) + ": " + std::strerror(-rc); }

constexpr uint32_t kRefuse = SCMP_ACT_ERRNO(EPERM);

// A rule on one argument, spelt out rather than by libseccomp's SCMP_A0
// macros, whose compound literals are not C++.
int refuse_when(scmp_filter_ctx ctx, int nr, scmp_arg_cmp cmp) {
    return seccomp_rule_add_array(ctx, kRefuse, nr, 1, &cmp);
}

// Each system call named refused outright.  One this libseccomp or
// architecture does not know is one no library can make here either.
std::string refuse_all(scmp_filter_ctx ctx, std::span<const char* const> names) {
    for (const char* name : names) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR) {
            continue;
        }
        if (const int rc = seccomp_rule_add(ctx, kRefuse, nr, 0); rc < 0) {
            return error_text(name, rc);
        }
    }
    return {};
}

std::string refuse_other_processes(scmp_filter_ctx ctx) { return refuse_all(ctx, kOtherProcesses); }
std::string refuse_leaving_the_sandbox(scmp_filter_ctx ctx) { return refuse_all(ctx, kLeavingTheSandbox); }
std::string refuse_kernel_surface(scmp_filter_ctx ctx) { return refuse_all(ctx, kKernelSurface); }

// userfaultfd only for faults in user mode.
std::string refuse_kernel_mode_faults(scmp_filter_ctx ctx) {
    if (const int nr = seccomp_syscall_resolve_name("userfaultfd"); nr != __NR_SCMP_ERROR) {
        if (const int rc = refuse_when(ctx, nr, {0, SCMP_CMP_MASKED_EQ, UFFD_USER_MODE_ONLY, 0}); rc < 0) {
            return error_text("userfaultfd", rc);
        }
    }
    return {};
}

std::string refuse_signals_to_others(scmp_filter_ctx ctx) {
    const auto self = static_cast<scmp_datum_t>(getpid());
    for (const char* name : kSignalsByProcess) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR) {
            continue;
        }
        // All 64 bits compared: a pid with high bits set that the kernel
        // would cut down to plughost's is not this process's either.
        if (const int rc = refuse_when(ctx, nr, {0, SCMP_CMP_NE, self, 0}); rc < 0) {
            return error_text(name, rc);
        }
    }
    return {};
}

std::string refuse_new_namespaces(scmp_filter_ctx ctx) {
#if defined(__s390__)
    // s390 passes clone's stack first and its flags second.
    constexpr unsigned kCloneFlagsArg = 1;
#else
    constexpr unsigned kCloneFlagsArg = 0;
#endif
    for (const unsigned long flag : kNamespaceFlags) {
        if (const int rc = refuse_when(ctx, SCMP_SYS(clone), {kCloneFlagsArg, SCMP_CMP_MASKED_EQ, flag, flag});
            rc < 0) {
            return error_text("clone", rc);
        }
    }
    // clone3 takes its flags in memory, out of a filter's sight: refused as
    // unknown, so that the C library falls back to clone, as it does on
    // older kernels.
    if (const int nr = seccomp_syscall_resolve_name("clone3"); nr != __NR_SCMP_ERROR) {
        if (const int rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), nr, 0); rc < 0) {
            return error_text("clone3", rc);
        }
    }
    return {};
}

std::string refuse_prctl_undo(scmp_filter_ctx ctx) {
    for (const unsigned long option : kPrctlUndo) {
        if (const int rc = refuse_when(ctx, SCMP_SYS(prctl), {0, SCMP_CMP_EQ, option, 0}); rc < 0) {
            return error_text("prctl", rc);
        }
    }
    return {};
}

// Requests on argument 1 (an int: its high bits are compared away, as the
// kernel ignores them) of the system calls named.
std::string refuse_requests(scmp_filter_ctx ctx, std::span<const char* const> calls,
                            std::span<const unsigned long> requests) {
    for (const char* name : calls) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR) {
            continue;
        }
        for (const unsigned long request : requests) {
            if (const int rc = refuse_when(ctx, nr, {1, SCMP_CMP_MASKED_EQ, 0xffffffffu, request}); rc < 0) {
                return error_text(name, rc);
            }
        }
    }
    return {};
}

constexpr const char* kIoctl[] = {"ioctl"};

std::string refuse_terminal_injection(scmp_filter_ctx ctx) { return refuse_requests(ctx, kIoctl, kTerminalInjection); }

std::string refuse_signals_by_the_kernel(scmp_filter_ctx ctx) {
    constexpr const char* kFcntl[] = {"fcntl", "fcntl64"};
    if (std::string problem = refuse_requests(ctx, kFcntl, kFcntlOwner); !problem.empty()) {
        return problem;
    }
    return refuse_requests(ctx, kIoctl, kIoctlSignals);
}

// Sockets of every family, in every mode: no plug-in needs one, and no
// mount keeps a library from connecting to a named AF_UNIX socket the user
// may reach (a session's bus, a container runtime's), nor, where there is
// no network namespace, from the network.  Nothing of the check makes one.
constexpr const char* kSockets[] = {"socket", "socketpair"};

std::string refuse_sockets(scmp_filter_ctx ctx) { return refuse_all(ctx, kSockets); }

// Where no read-only mount holds the user's files: every call that makes,
// changes or removes a name or a file's data or attributes, and every open
// that could write.  Descriptors the loader already holds (its pipes,
// standard error) are not the filter's to judge.
constexpr const char* kChangingFiles[] = {
    "creat",     "rename",   "renameat",   "renameat2",   "link",         "linkat",     "symlink",
    "symlinkat", "unlink",   "unlinkat",   "rmdir",       "mkdir",        "mkdirat",    "mknod",
    "mknodat",   "truncate", "truncate64", "chmod",       "fchmodat",     "fchmodat2",  "chown",
    "lchown",    "chown32",  "lchown32",   "fchownat",    "utime",        "utimes",     "futimesat",
    "utimensat", "setxattr", "lsetxattr",  "removexattr", "lremovexattr", "setxattrat", "removexattrat",
};

// The open flags that write or create: each its own rule, as a filter can
// only test that all of a mask's bits are set.
constexpr unsigned long kWritingOpens[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC};

std::string refuse_file_writes(scmp_filter_ctx ctx) {
    if (std::string problem = refuse_all(ctx, kChangingFiles); !problem.empty()) {
        return problem;
    }
    struct Open {
        const char* name;
        unsigned flags_arg;
    };
    for (const Open open : {Open{"open", 1}, Open{"openat", 2}}) {
        const int nr = seccomp_syscall_resolve_name(open.name);
        if (nr == __NR_SCMP_ERROR) {
            continue;
        }
        for (const unsigned long flag : kWritingOpens) {
            if (const int rc = refuse_when(ctx, nr, {open.flags_arg, SCMP_CMP_MASKED_EQ, flag, flag}); rc < 0) {
                return error_text(open.name, rc);
            }
        }
    }
    // openat2 takes its flags in memory: refused as unknown, so that the C
    // library falls back to openat.
    if (const int nr = seccomp_syscall_resolve_name("openat2"); nr != __NR_SCMP_ERROR) {
        if (const int rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), nr, 0); rc < 0) {
            return error_text("openat2", rc);
        }
    }
    return {};
}

// The filter's rules, in the order they go in; each gives the first rule
// libseccomp refused, or nothing.
constexpr std::string (*kRules[])(scmp_filter_ctx) = {
    refuse_other_processes,
    refuse_leaving_the_sandbox,
    refuse_kernel_surface,
    refuse_kernel_mode_faults,
    refuse_signals_to_others,
    refuse_new_namespaces,
    refuse_prctl_undo,
    refuse_terminal_injection,
    refuse_signals_by_the_kernel,
    refuse_sockets,
};

}  // namespace

std::string install_escape_filter(bool refuse_file_writes_too) {
    // Under Valgrind the filter goes in by prctl, and libseccomp makes no
    // probe of the newer seccomp() call, which Valgrind does not know.
    // Elsewhere the level is left to libseccomp's probe: the check's own
    // watch of system calls, set after this filter, needs its user
    // notification.
    if (contract::under_valgrind()) {
        if (const int rc = seccomp_api_set(1); rc < 0) {
            return error_text("seccomp_api_set", rc);
        }
    }
    const std::unique_ptr<void, FilterDeleter> ctx(seccomp_init(SCMP_ACT_ALLOW));
    if (!ctx) {
        return "seccomp_init failed";
    }
    for (const auto add : kRules) {
        if (std::string problem = add(ctx.get()); !problem.empty()) {
            return problem;
        }
    }
    if (refuse_file_writes_too) {
        if (std::string problem = refuse_file_writes(ctx.get()); !problem.empty()) {
            return problem;
        }
    }
    if (const int rc = seccomp_load(ctx.get()); rc < 0) {
        return error_text("seccomp_load", rc);
    }
    return {};
}

}  // namespace plughost
