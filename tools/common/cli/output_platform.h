// The system's part of an output set (output_file.h): what a path names,
// and the temporary files beside the targets.  output_file.cpp is the POSIX
// form, output_file_windows.cpp the Windows one; output_stdout.cpp holds
// the set itself and standard output, the same on both.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace plughost::output_platform {

enum class Kind {
    Stream,    // "-": standard output, written at commit
    Replaced,  // a regular file, or none yet: a temporary file renamed over it
    Into,      // a device or a FIFO: written into at commit, never replaced
    Linked,    // a regular file with other names: written in place at commit,
               // so that its names stay one file
};

#if !defined(_WIN32)
// A folder opened (O_PATH) when its output was named, closed with it.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};
#endif

struct Target {
    std::string path;      // as given
    std::string resolved;  // links followed: what is written or replaced
    Kind kind = Kind::Replaced;
    // Equal for two paths that name one file: its device and inode, or for
    // a file still to be made its folder's and its own name.
    std::string identity;
#if !defined(_WIN32)
    // The folder of resolved, opened when the target was inspected, and
    // the file's name in it: every later step goes through the folder and
    // follows no link there, so that a link or file put at the path, or a
    // folder of it moved, while the run goes on is replaced rather than
    // followed.
    FolderHandle folder;
    std::string name;
    // A regular file that was there then: its mode and owner, which the
    // new file gets.
    bool existed = false;
    unsigned mode = 0;
    unsigned owner = 0, group = 0;
#endif
};

// Throws Failure for a folder, a folder that is missing, or a path that
// cannot be looked at.
Target inspect(const std::string& path);

// Writes bytes into a new temporary file in the target's folder, flushed to
// the disk, with the mode (and where allowed the owner) the target has;
// returns its name.  Until renamed or removed, the file is removed should
// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE end the process.
std::string write_temporary(const Target& target, std::span<const uint8_t> bytes);

// Renames the temporary over the target.
void rename_temporary(const std::string& temporary, const Target& target);

// Removes a temporary that will not be renamed; never throws.
void remove_temporary(const std::string& temporary) noexcept;

// Writes a device, a FIFO or a file with other names in place.
void write_into(const Target& target, std::span<const uint8_t> bytes);

}  // namespace plughost::output_platform
