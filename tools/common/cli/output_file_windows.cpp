// The Windows form of an output set's files: identities from the volume
// serial number and the file index, CREATE_NEW for a temporary file no
// other run can share, and MoveFileEx to replace the target in one step.
// The temporary file's name does not grow with the target's, so any name
// that is valid works.  Windows has no signals to remove temporary files
// by; an interrupted run can leave one, named .plughost-PID-N.
#include <windows.h>

#include <cctype>
#include <vector>

#include "failure.h"
#include "hostkit/plugin_library.h"
#include "output_platform.h"

namespace plughost::output_platform {

namespace {

[[noreturn]] void cannot_write(const std::string& path, DWORD code) {
    throw Failure("output " + quoted(path) + " cannot be written: " + hostkit::windows_error_text(code));
}

std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    if (cut == std::string::npos) {
        return ".\\";
    }
    return path.substr(0, cut + 1);
}

std::string name_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file's identity, or false with the reason in GetLastError.
bool identity_of(const std::string& path, std::string* identity, bool* folder, bool* disk_file) {
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    *disk_file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (*disk_file) {
        *identity = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
                    std::to_string(info.nFileIndexLow);
        *folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else {
        // A device (NUL, CON) has no index; its name is what it is.
        *identity = "device:" + path;
        for (char& c : *identity) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        *folder = false;
    }
    return true;
}

}  // namespace

Target inspect(const std::string& path) {
    Target t{path, path, Kind::Stream, "standard output"};
    if (path == "-") {
        return t;
    }
    bool folder = false, disk_file = false;
    if (!identity_of(path, &t.identity, &folder, &disk_file)) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            cannot_write(path, code);
        }
        // A file still to be made is known by its folder and its name, in
        // one case: Windows names do not tell case apart.
        if (!identity_of(folder_of(path), &t.identity, &folder, &disk_file)) {
            cannot_write(path, GetLastError());
        }
        if (!folder) {
            cannot_write(path, ERROR_PATH_NOT_FOUND);
        }
        std::string name = name_of(path);
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        t.identity += "/" + name;
        t.kind = Kind::Replaced;
        return t;
    }
    if (folder) {
        throw Failure("output " + quoted(path) + " cannot be written: it is a folder");
    }
    t.kind = disk_file ? Kind::Replaced : Kind::Into;
    return t;
}

std::string write_temporary(const Target& target, std::span<const uint8_t> bytes) {
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder_of(target.path) + ".plughost-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(attempt);
        file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) {
            cannot_write(target.path, GetLastError());
        }
    }
    const auto fail = [&](DWORD code) {
        CloseHandle(file);
        DeleteFileA(temp.c_str());
        cannot_write(target.path, code);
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
    return temp;
}

void rename_temporary(const std::string& temporary, const Target& target) {
    if (!MoveFileExA(temporary.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileA(temporary.c_str());
        cannot_write(target.path, code);
    }
}

void remove_temporary(const std::string& temporary) noexcept { DeleteFileA(temporary.c_str()); }

void write_into(const Target& target, std::span<const uint8_t> bytes) {
    HANDLE file = CreateFileA(target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        cannot_write(target.path, GetLastError());
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            CloseHandle(file);
            cannot_write(target.path, code);
        }
        done += written;
    }
    CloseHandle(file);
}

}  // namespace plughost::output_platform
