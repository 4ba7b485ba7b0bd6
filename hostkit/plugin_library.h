// Loads a plug-in the way an emulator host does: by file name through the
// platform's loader, exports looked up by their plain names.
#pragma once

#include <string>

namespace hostkit {

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    ~PluginLibrary();

    // Opens the library at path (RTLD_NOW | RTLD_LOCAL on POSIX).  A path
    // is always a file: a name without a folder ("mmu.so") is the file of
    // that name in the current folder, as "./mmu.so" is, never one the
    // loader would find on its search path.  On failure returns an empty
    // PluginLibrary and puts the loader's own message into *error.
    static PluginLibrary open(const std::string& path, std::string* error);

    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }

    // The address of the function exported as name, or null with the
    // reason in *error: the library has no such export, or the export is
    // not code (a table of bytes under a function's name), which a host
    // would crash on calling.  The reason names the export: "LIB: export
    // 'glyphblit' is not a function".
    void* function_address(const char* name, std::string* error) const;

    // A typed function export: F is the function-pointer type.
    template <typename F>
    F function(const char* name, std::string* error) const {
        return reinterpret_cast<F>(function_address(name, error));
    }

private:
    // The address of an export, code or data, or null with the reason.
    void* symbol(const char* name, std::string* error) const;

    void* handle_ = nullptr;
    std::string path_;
};

// The platform's file name for a plug-in called base: libbase.so, base.dll.
std::string plugin_file_name(const std::string& base);

#if defined(_WIN32)
// The system's text for a Windows error code (GetLastError), without the
// trailing full stop and line break.
std::string windows_error_text(unsigned long code);
// The same for the calling thread's last error.
std::string last_windows_error_text();
#endif

}  // namespace hostkit
