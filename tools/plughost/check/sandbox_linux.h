// The sandbox of a check's child on Linux, built of the kernel's own
// mechanisms the way bubblewrap, nsjail and the Chromium sandbox build
// theirs.  A check runs in three processes:
//
//   plughost -> keeper -> stub (PID 1) -> loader (PID 2, loads the library)
//
// The keeper enters new user, PID, mount and network namespaces; its child, the
// stub, is the PID namespace's first process: it holds the death signal,
// mounts a /proc that shows the namespace alone, reaps, starts the loader
// and, once the loader has ended, ends, and the kernel ends with it every
// process left in the namespace.  The loader gives up its capabilities and
// sets the escape filter before any library code runs.  Each step that the
// kernel refuses is skipped and named (ContainmentPart), and the check
// still runs.
#pragma once

#include <string>
#include <vector>

#include "containment.h"

namespace plughost::sandbox {

inline constexpr const char* kNotDumpable = "plughost not dumpable";
inline constexpr const char* kUserNamespace = "user namespace";
inline constexpr const char* kPidNamespace = "PID namespace";
inline constexpr const char* kMountNamespace = "mount namespace with a /proc of its own";
// No interface up in it, not even the loopback: no address to reach, and
// the abstract AF_UNIX sockets of the machine out of sight.
inline constexpr const char* kNetworkNamespace = "network namespace";
// The whole file system read-only to the loader, but for a /dev/shm of
// its own: it can neither write nor unlink the files check runs beside,
// nor leave shared memory for others.  (Not /tmp: the library checked may
// well be there.)
inline constexpr const char* kReadOnlyFiles = "read-only file system with a /dev/shm of its own";
// Where there is no such mount: the escape filter refuses creating,
// writing, renaming, linking and unlinking files instead.
inline constexpr const char* kNoFileWrites = "file writes refused by the filter";
inline constexpr const char* kNoCapabilities = "no capabilities";
inline constexpr const char* kEscapeFilter = "seccomp escape filter";

// Once, in plughost, before any check starts: no process of its user can
// then open its memory or descriptors through /proc or trace it, short of
// CAP_SYS_PTRACE in plughost's own user namespace.  Its children inherit
// the state (it is reset only by exec, which check never does).
void make_undumpable();

struct Namespaces {
    bool pid = false;    // the next child is PID 1 of a namespace of its own
    bool mount = false;  // and may mount a /proc of its own
    std::vector<ContainmentPart> parts;
};

// In the keeper: new user, PID, mount and network namespaces where the
// kernel allows them; PID, mount and network alone where it refuses the
// user namespace but this process may make them (root with CAP_SYS_ADMIN).
Namespaces enter_namespaces();

// In the stub, PID 1 of the new namespace: a /proc of its own over the
// inherited one, so that no process outside it is visible there.
ContainmentPart mount_own_proc(bool mount_namespace);

// In the stub, after its /proc: every mount below the root read-only (in
// this mount namespace alone), then a tmpfs over /dev/shm for the
// loader's scratch.
ContainmentPart make_files_read_only();

// In the loader, last before the library: no capabilities left in any
// set, then the escape filter (escape_filter.h), which also refuses file
// writes unless the stub made the file system read-only.
std::vector<ContainmentPart> confine_loader(bool files_read_only);

}  // namespace plughost::sandbox
