// The POSIX form of an output set's files: identities from stat, each
// target's folder opened when it is named, a temporary file made in that
// folder and renamed over the target there, and the temporary files
// removed by the signals that would otherwise leave them behind.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "failure.h"
#include "output_platform.h"

namespace plughost::output_platform {

namespace {

[[noreturn]] void cannot_write(const std::string& path, int error) {
    throw Failure("output " + quoted(path) + " cannot be written: " + std::strerror(error));
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string identity_of(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// The path a chain of symbolic links ends at, which need not exist yet (a
// link to a file still to be made).  Relative targets are relative to the
// link's folder.
std::string follow_links(const std::string& path) {
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return at;
        }
        if (hops == 40) {
            cannot_write(path, ELOOP);
        }
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = readlink(at.c_str(), target.data(), PATH_MAX);
        if (n < 0) {
            cannot_write(path, errno);
        }
        const std::string link(target.data(), static_cast<size_t>(n));
        at = link[0] == '/' ? link : folder_of(at) + "/" + link;
    }
}

// 0 once every byte is written, else the reason.
int write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The temporary files still to be renamed or removed, for the signal
// handler: fixed storage, since a handler may not allocate, and a slot is
// marked used only once its name is whole.
constexpr size_t kMostTemporaries = 16;
char temporary_names[kMostTemporaries][PATH_MAX];  // folder/name, as the set knows it
int temporary_folders[kMostTemporaries];           // the folder, open
size_t temporary_name_at[kMostTemporaries];        // where name starts
volatile sig_atomic_t temporary_used[kMostTemporaries];
size_t temporaries_held = 0;

constexpr std::array kCleanupSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
std::array<struct sigaction, kCleanupSignals.size()> actions_before{};
std::array<bool, kCleanupSignals.size()> handled{};

extern "C" void remove_temporaries_and_go(int sig) {
    for (size_t i = 0; i < kMostTemporaries; ++i) {
        if (temporary_used[i]) {
            unlinkat(temporary_folders[i], temporary_names[i] + temporary_name_at[i], 0);
        }
    }
    // The action before ours takes the signal as it would have: the
    // default ends the process once this handler returns, and check's
    // handler ends its children first.
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (kCleanupSignals[i] == sig) {
            sigaction(sig, &actions_before[i], nullptr);
        }
    }
    raise(sig);
}

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals) {
        sigaddset(&set, sig);
    }
    return set;
}

// The cleanup signals held off while the table and the files change, so
// that a signal between mkstemp and noting the name, or between a rename
// and forgetting it, cannot leave a file or remove a stranger's.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = cleanup_set();
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// With signals held.  A signal the process ignores (SIGHUP under nohup,
// SIGPIPE where write errors are wanted) stays ignored.
void note_temporary(size_t slot, const std::string& name, int folder) {
    std::memcpy(temporary_names[slot], name.c_str(), name.size() + 1);
    temporary_folders[slot] = folder;
    temporary_name_at[slot] = name.rfind('/') + 1;
    temporary_used[slot] = 1;
    if (temporaries_held++ > 0) {
        return;
    }
    struct sigaction cleanup {};
    cleanup.sa_handler = remove_temporaries_and_go;
    sigemptyset(&cleanup.sa_mask);
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
        sigaction(kCleanupSignals[i], nullptr, &actions_before[i]);
        handled[i] = actions_before[i].sa_handler != SIG_IGN;
        if (handled[i]) {
            sigaction(kCleanupSignals[i], &cleanup, nullptr);
        }
    }
}

// The slot of a temporary noted, or kMostTemporaries.
size_t slot_of(const std::string& name) {
    for (size_t i = 0; i < kMostTemporaries; ++i) {
        if (temporary_used[i] && name == temporary_names[i]) {
            return i;
        }
    }
    return kMostTemporaries;
}

// With signals held.
void forget_temporary(const std::string& name) {
    for (size_t i = 0; i < kMostTemporaries; ++i) {
        if (temporary_used[i] && name == temporary_names[i]) {
            temporary_used[i] = 0;
            if (--temporaries_held == 0) {
                for (size_t s = 0; s < kCleanupSignals.size(); ++s) {
                    if (handled[s]) {
                        sigaction(kCleanupSignals[s], &actions_before[s], nullptr);
                    }
                }
            }
            return;
        }
    }
}

// A name for a temporary file, which does not grow with the target's, so
// any name that is valid works: ".plughost-" and six letters or digits.
std::string temporary_name() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Only a name that clashes less often; O_EXCL keeps it safe.
        static uint64_t made = 0;
        const uint64_t seed = static_cast<uint64_t>(getpid()) * 2654435761u ^ ++made * 40503u ^
                              static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (size_t i = 0; i < sizeof random; ++i) {
            random[i] = static_cast<unsigned char>(seed >> (6 * i));
        }
    }
    std::string name = ".plughost-";
    for (const unsigned char r : random) {
        name += kLetters[r % (sizeof kLetters - 1)];
    }
    return name;
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Target inspect(const std::string& path) {
    Target t;
    t.path = path;
    t.resolved = path;
    t.kind = Kind::Stream;
    struct stat st {};
    if (path == "-") {
        // Standard output's own identity, so that "-" twice clashes, and
        // so does "-" beside the file standard output was sent to.
        t.identity = fstat(STDOUT_FILENO, &st) == 0 ? identity_of(st) : "standard output";
        return t;
    }
    t.resolved = follow_links(path);
    const auto open_folder = [&] {
        const int folder = open(folder_of(t.resolved).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            cannot_write(path, errno);
        }
        t.folder = FolderHandle(folder);
        t.name = name_of(t.resolved);
    };
    if (stat(t.resolved.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            cannot_write(path, errno);
        }
        // A file still to be made is known by its folder and its name.
        struct stat folder {};
        if (stat(folder_of(t.resolved).c_str(), &folder) != 0) {
            cannot_write(path, errno);
        }
        if (!S_ISDIR(folder.st_mode)) {
            cannot_write(path, ENOTDIR);
        }
        t.kind = Kind::Replaced;
        t.identity = identity_of(folder) + "/" + name_of(t.resolved);
        open_folder();
        return t;
    }
    if (S_ISDIR(st.st_mode)) {
        cannot_write(path, EISDIR);
    }
    t.identity = identity_of(st);
    t.kind = !S_ISREG(st.st_mode) ? Kind::Into : st.st_nlink > 1 ? Kind::Linked : Kind::Replaced;
    open_folder();
    if (S_ISREG(st.st_mode)) {
        t.existed = true;
        t.mode = st.st_mode & 07777;
        t.owner = st.st_uid;
        t.group = st.st_gid;
    }
    return t;
}

// A new file in the target's folder, renamed over it once all are
// complete.  It is made there with O_EXCL and O_NOFOLLOW, so that nothing
// put in the folder before it can stand in for it.
std::string write_temporary(const Target& target, std::span<const uint8_t> bytes) {
    const std::string folder = folder_of(target.resolved);
    int fd = -1;
    std::string temp;
    {
        const SignalsHeld held;
        size_t slot = 0;
        while (slot < kMostTemporaries && temporary_used[slot]) {
            ++slot;
        }
        if (slot == kMostTemporaries) {
            throw Failure("output " + quoted(target.path) + " cannot be written: more than " +
                          std::to_string(kMostTemporaries) + " outputs at once");
        }
        for (int attempt = 0; fd < 0; ++attempt) {
            const std::string name = temporary_name();
            fd = openat(target.folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && (errno != EEXIST || attempt == 100)) {
                cannot_write(target.path, errno);
            }
            temp = folder + "/" + name;
        }
        if (temp.size() >= PATH_MAX) {
            const std::string name = temp.substr(temp.rfind('/') + 1);
            unlinkat(target.folder.fd(), name.c_str(), 0);
            close(fd);
            cannot_write(target.path, ENAMETOOLONG);
        }
        note_temporary(slot, temp, target.folder.fd());
    }
    const auto fail = [&](int error) {
        close(fd);
        remove_temporary(temp);
        cannot_write(target.path, error);
    };
    mode_t mode = 0;
    if (target.existed) {
        // The mode and owner the file had when it was named, not those of
        // whatever is at the path now.
        mode = static_cast<mode_t>(target.mode);
        // Keep the owner where the system lets us; an ordinary user can
        // only give a file away to its own group, if that.
        if (fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0) {
            (void)!fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(target.group));
        }
    } else {
        // The file is made private; a new output file gets the usual mode.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        fail(errno);
    }
    if (const int error = write_all(fd, bytes)) {
        fail(error);
    }
    if (fsync(fd) != 0) {
        fail(errno);
    }
    if (close(fd) != 0) {
        const int error = errno;
        remove_temporary(temp);
        cannot_write(target.path, error);
    }
    return temp;
}

void rename_temporary(const std::string& temporary, const Target& target) {
    int error = 0;
    {
        const SignalsHeld held;
        // Within the folder opened when the output was named: whatever is
        // at the name now, a link included, is replaced, never followed.
        const std::string name = temporary.substr(temporary.rfind('/') + 1);
        if (renameat(target.folder.fd(), name.c_str(), target.folder.fd(), target.name.c_str()) != 0) {
            error = errno;
        } else {
            forget_temporary(temporary);
        }
    }
    if (error) {
        remove_temporary(temporary);
        cannot_write(target.path, error);
    }
}

void remove_temporary(const std::string& temporary) noexcept {
    const SignalsHeld held;
    if (const size_t slot = slot_of(temporary); slot < kMostTemporaries) {
        unlinkat(temporary_folders[slot], temporary_names[slot] + temporary_name_at[slot], 0);
    }
    forget_temporary(temporary);
}

// A device, a FIFO or a file with other names (hard links) is written in
// place: replacing it would turn a device into a file or split the names.
void write_into(const Target& target, std::span<const uint8_t> bytes) {
    const bool regular = target.kind == Kind::Linked;
    // Opened in its folder, no link followed, and only if it is still the
    // file that was named: one put in its place meanwhile is not written.
    const int fd = openat(target.folder.fd(), target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        cannot_write(target.path, errno == ELOOP ? ESTALE : errno);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || identity_of(st) != target.identity) {
        close(fd);
        throw Failure("output " + quoted(target.path) +
                      " cannot be written: it is no longer the file it was when plughost started");
    }
    if (regular) {
        // Claim the space first, so that a full disk fails before the old
        // contents are touched.
        const int refused = posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (refused != 0 && refused != EOPNOTSUPP && refused != EINVAL) {
            close(fd);
            cannot_write(target.path, refused);
        }
    }
    int error = write_all(fd, bytes);
    if (!error && regular && (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || fsync(fd) != 0)) {
        error = errno;
    }
    if (error) {
        close(fd);
        cannot_write(target.path, error);
    }
    if (close(fd) != 0) {
        cannot_write(target.path, errno);
    }
}

}  // namespace plughost::output_platform
