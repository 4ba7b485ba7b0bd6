#include "document_output.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/plughost/cli/failure.h"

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
#if defined(_WIN32)
    _write(fd_, document.data(), static_cast<unsigned>(document.size()));
    _close(fd_);
#else
    for (size_t done = 0; done < document.size();) {
        const ssize_t n = ::write(fd_, document.data() + done, document.size() - done);
        if (n <= 0) {
            throw Failure("plughost check: cannot write the JSON document to standard output");
        }
        done += static_cast<size_t>(n);
    }
    close(fd_);
#endif
    fd_ = -1;
}

}  // namespace plughost
