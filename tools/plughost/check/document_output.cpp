#include "document_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/common/cli/failure.h"

namespace plughost {

DocumentOutput::DocumentOutput(bool aside) {
    if (!aside) {
        return;
    }
    std::cout.flush();
    std::fflush(stdout);
#if defined(_WIN32)
    fd_ = _dup(_fileno(stdout));
    _dup2(_fileno(stderr), _fileno(stdout));
#else
    fd_ = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
#endif
}

void DocumentOutput::restore() {
    if (fd_ < 0) {
        return;
    }
    std::cout.flush();
    std::fflush(stdout);
#if defined(_WIN32)
    _dup2(fd_, _fileno(stdout));
    _close(fd_);
#else
    dup2(fd_, STDOUT_FILENO);
    close(fd_);
#endif
    fd_ = -1;
}

void DocumentOutput::write(const std::string& document) {
    if (fd_ < 0) {
        std::cout << document;
        return;
    }
    std::fflush(stdout);
    bool written = true;
    for (size_t done = 0; written && done < document.size();) {
#if defined(_WIN32)
        const size_t left = std::min<size_t>(document.size() - done, 1u << 30);
        const int n = _write(fd_, document.data() + done, static_cast<unsigned>(left));
#else
        const ssize_t n = ::write(fd_, document.data() + done, document.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
#endif
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    const int error = errno;
    // The real standard output back, so that an error's document goes
    // there too, and fails there.
    restore();
    if (!written) {
        throw Failure(std::string("standard output cannot be written: ") + std::strerror(error ? error : EIO));
    }
}

}  // namespace plughost
