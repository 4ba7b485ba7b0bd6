// The Windows form of the atomic write: CREATE_NEW makes a temporary file
// no other run can share, and MoveFileEx replaces the target in one step.
// The temporary file's name does not grow with the target's, so any name
// that is valid works.
#include <windows.h>

#include <vector>

#include "failure.h"
#include "hostkit/plugin_library.h"
#include "output_file.h"

namespace plughost {

namespace {

std::string reason(DWORD code) { return hostkit::windows_error_text(code); }

std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    if (cut == std::string::npos) {
        return ".\\";
    }
    return path.substr(0, cut + 1);
}

}  // namespace

void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string where = "output " + quoted(path);
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder_of(path) + ".plughost-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) {
            throw Failure(where + " cannot be written: " + reason(GetLastError()));
        }
    }
    const auto fail = [&](DWORD code) {
        CloseHandle(file);
        DeleteFileA(temp.c_str());
        throw Failure(where + " cannot be written: " + reason(code));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            fail(GetLastError());
        }
        done += written;
    }
    if (!FlushFileBuffers(file)) {
        fail(GetLastError());
    }
    CloseHandle(file);
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileA(temp.c_str());
        throw Failure(where + " cannot be written: " + reason(code));
    }
}

}  // namespace plughost
