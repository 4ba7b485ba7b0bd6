#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "failure.h"
#include "output_file.h"

namespace plughost {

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

// A device, a FIFO or a file with other names (hard links) is written in
// place: replacing it would turn a device into a file or split the names.
void write_in_place(const std::string& path, const std::string& target, std::span<const uint8_t> bytes, bool regular) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        cannot_write(path, errno);
    }
    if (regular) {
        // Claim the space first, so that a full disk fails before the old
        // contents are touched.
        const int refused = posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (refused != 0 && refused != EOPNOTSUPP && refused != EINVAL) {
            close(fd);
            cannot_write(path, refused);
        }
    }
    int error = write_all(fd, bytes);
    if (!error && regular && (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || fsync(fd) != 0)) {
        error = errno;
    }
    if (error) {
        close(fd);
        cannot_write(path, error);
    }
    if (close(fd) != 0) {
        cannot_write(path, errno);
    }
}

// A new file beside the target, renamed over it once complete.  Its name
// does not grow with the target's, so any name that is valid works.
void replace(const std::string& path, const std::string& target, const struct stat* existing,
             std::span<const uint8_t> bytes) {
    std::string tmpl = folder_of(target) + "/.plughost-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        cannot_write(path, errno);
    }
    const std::string temp(name.data());
    const auto fail = [&](int error) {
        close(fd);
        unlink(temp.c_str());
        cannot_write(path, error);
    };
    mode_t mode = 0;
    if (existing) {
        mode = existing->st_mode & 07777;
        // Keep the owner where the system lets us; an ordinary user can
        // only give a file away to its own group, if that.
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            (void)!fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
        }
    } else {
        // mkstemp makes the file private; a new output file gets the usual mode.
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
        unlink(temp.c_str());
        cannot_write(path, error);
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        cannot_write(path, error);
    }
}

}  // namespace

void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string target = follow_links(path);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            cannot_write(path, errno);
        }
        replace(path, target, nullptr, bytes);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        cannot_write(path, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        write_in_place(path, target, bytes, false);
        return;
    }
    if (st.st_nlink > 1) {
        write_in_place(path, target, bytes, true);
        return;
    }
    replace(path, target, &st, bytes);
}

}  // namespace plughost
