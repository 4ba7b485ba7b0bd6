#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "failure.h"

namespace plughost {

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string where = "output " + quoted(path);
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        throw Failure(where + " cannot be written: " + reason(errno));
    }
    const std::string temp(name.data());
    const auto fail = [&](int error) {
        close(fd);
        unlink(temp.c_str());
        throw Failure(where + " cannot be written: " + reason(error));
    };
    // mkstemp makes the file private; an output file gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        fail(errno);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) {
        fail(errno);
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        throw Failure(where + " cannot be written: " + reason(error));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        throw Failure(where + " cannot be written: " + reason(error));
    }
}

}  // namespace plughost
