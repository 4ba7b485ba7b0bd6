#include "sandbox_linux.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "contract/check_process.h"
#include "contract/under_valgrind.h"
#include "escape_filter.h"

namespace plughost::sandbox {

namespace {

std::string errno_text(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// A whole small write to a file of /proc; 0 or the errno.
int write_proc_file(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const ssize_t n = write(fd, text.data(), text.size());
    const int error = n == static_cast<ssize_t>(text.size()) ? 0 : n < 0 ? errno : EIO;
    close(fd);
    return error;
}

int write_id_maps(uid_t uid, gid_t gid);

// This process's own user and group, and no other, inside the new user
// namespace: the files it can read are the ones it could read before.
int map_own_ids(uid_t uid, gid_t gid) {
    // A process that is not dumpable has its /proc files owned by root, and
    // only root could write them: dumpable for the moment it takes.  Nothing
    // but the other checks could use the moment, and they are in
    // namespaces of their own, with no way to trace.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    const int error = write_id_maps(uid, gid);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return error;
}

int write_id_maps(uid_t uid, gid_t gid) {
    // Without this the kernel refuses a group map from an unprivileged
    // process; a kernel without the file has no such rule.
    if (const int error = write_proc_file("/proc/self/setgroups", "deny"); error != 0 && error != ENOENT) {
        return error;
    }
    if (const int error = write_proc_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        error != 0) {
        return error;
    }
    return write_proc_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

}  // namespace

void make_undumpable() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

namespace {

// unshare with the flags given, and a network namespace of its own as well
// where the kernel allows one: 0 or the errno of the first try, and in
// *no_network why there is no network namespace.
int unshare_with_network(int flags, std::string* no_network) {
    if (unshare(flags | CLONE_NEWNET) == 0) {
        no_network->clear();
        return 0;
    }
    const int error = errno;
    if (unshare(flags) != 0) {
        return error;
    }
    *no_network = errno_text("unshare", error);
    return 0;
}

}  // namespace

Namespaces enter_namespaces() {
    Namespaces got;
    got.parts.push_back({kNotDumpable, prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? "" : "the kernel refused"});
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    std::string no_user, no_pid, no_network = "no namespaces";
    if (const int error = unshare_with_network(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS, &no_network); error == 0) {
        if (const int map_error = map_own_ids(uid, gid); map_error != 0) {
            // Unmapped, this process is nobody in the new namespace and
            // could not read the library: the rest is refused too.
            _exit(3);
        }
        got.parts.push_back({kUserNamespace, {}});
        got.pid = got.mount = true;
    } else {
        no_user = errno_text("unshare", error);
        got.parts.push_back({kUserNamespace, no_user});
        if (const int pid_error = unshare_with_network(CLONE_NEWPID | CLONE_NEWNS, &no_network); pid_error == 0) {
            got.pid = got.mount = true;
        } else if (unshare(CLONE_NEWPID) == 0) {
            got.pid = true;
            no_network = errno_text("unshare", pid_error);
        } else {
            no_pid = errno_text("unshare", errno);
            no_network = errno_text("unshare", pid_error);
        }
    }
    // Mounts made here must not reach the namespace this one was copied
    // from: a root process's new mount namespace shares its mounts' events
    // both ways until told otherwise.
    if (got.mount && mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
        got.mount = false;
    }
    got.parts.push_back({kPidNamespace, got.pid ? "" : no_pid});
    got.parts.push_back({kNetworkNamespace, no_network});
    return got;
}

ContainmentPart mount_own_proc(bool mount_namespace) {
    if (!mount_namespace) {
        return {kMountNamespace, "no mount namespace"};
    }
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return {kMountNamespace, errno_text("mount /proc", errno)};
    }
    return {kMountNamespace, {}};
}

ContainmentPart make_files_read_only() {
    // Valgrind (3.19) does not know the call, and would warn of it in every
    // check: there the filter refuses file writes instead, as on a kernel
    // older than 5.12.
    if (contract::under_valgrind()) {
        return {kReadOnlyFiles, "under Valgrind, which does not know mount_setattr"};
    }
    // mount_setattr (Linux 5.12), spelt out: older C libraries have
    // neither its wrapper nor its structure.
    struct {
        uint64_t attr_set, attr_clr, propagation, userns_fd;
    } read_only{1 /* MOUNT_ATTR_RDONLY */, 0, 0, 0};
#if defined(SYS_mount_setattr)
    const long nr = SYS_mount_setattr;
#else
    const long nr = 442;  // the same on every architecture
#endif
    // AT_RECURSIVE: each mount below the root, the new /proc included.  In
    // a user namespace a mount inherited from outside it may be made
    // read-only, never writable again.
    if (syscall(nr, AT_FDCWD, "/", 0x8000 /* AT_RECURSIVE */, &read_only, sizeof read_only) != 0) {
        return {kReadOnlyFiles, errno_text("mount_setattr", errno)};
    }
    if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=1777") != 0) {
        return {kReadOnlyFiles, errno_text("mount tmpfs on /dev/shm", errno)};
    }
    return {kReadOnlyFiles, {}};
}

std::vector<ContainmentPart> confine_loader(bool files_read_only) {
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer's check at exit would stop this process's threads
    // with ptrace, which the escape filter refuses: a check's process
    // has it off (check_process.h).
    contract::enter_check_process();
#endif
    std::vector<ContainmentPart> parts;
    // Every set emptied; the bounding set does not matter, for nothing is
    // executed after this and no_new_privs (the filter's) holds for good.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    // (The ambient set follows the permitted one down.)
    const bool dropped = syscall(SYS_capset, &header, none) == 0;
    parts.push_back({kNoCapabilities, dropped ? "" : errno_text("capset", errno)});
    const std::string no_filter = install_escape_filter(!files_read_only);
    parts.push_back({kEscapeFilter, no_filter});
    if (!files_read_only) {
        parts.push_back({kNoFileWrites, no_filter.empty() ? "" : "no escape filter"});
    }
    return parts;
}

}  // namespace plughost::sandbox
