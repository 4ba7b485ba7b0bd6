#include "plugin_library.h"

#include <utility>

#include "hex_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <elf.h>
#include <link.h>
#endif
#endif

namespace hostkit {

namespace {

void close_handle(void* handle) {
    if (!handle) {
        return;
    }
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// The path handed to the platform's loader: path itself, or "./" + path
// for a name without a folder, which the loader would look up on its own
// search path (dlopen the system's library path, LoadLibrary the program's
// folder, the system folders and PATH) and so might load another file.
std::string loader_path(const std::string& path) {
#if defined(_WIN32)
    const char* separators = "/\\:";
#else
    const char* separators = "/";
#endif
    return path.find_first_of(separators) == std::string::npos ? "./" + path : path;
}

// Whether address, an export's, is code.  A data symbol under an
// export's name would be called and crash where the host should explain.
// Where the system cannot say (no symbol entry for the address, a C
// library without dladdr1), the export is taken for code, as a loader
// takes it.
bool is_code(const void* address) {
#if defined(_WIN32)
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(address, &region, sizeof region) == 0) {
        return true;
    }
    constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (region.Protect & kExecutable) != 0;
#elif defined(__GLIBC__)
    Dl_info info{};
    void* entry = nullptr;
    if (!dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry) {
        return true;
    }
    const unsigned type = ELF32_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC;
#else
    (void)address;
    return true;
#endif
}

}  // namespace

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    if (this != &other) {
        close_handle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

PluginLibrary::~PluginLibrary() { close_handle(handle_); }

PluginLibrary PluginLibrary::open(const std::string& path, std::string* error) {
    PluginLibrary lib;
    const std::string file = loader_path(path);
#if defined(_WIN32)
    lib.handle_ = reinterpret_cast<void*>(LoadLibraryA(file.c_str()));
    if (!lib.handle_ && error) {
        *error = last_windows_error_text();
    }
#else
    lib.handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle_ && error) {
        // The loader's reason names the path as given, control bytes and all.
        const char* why = dlerror();
        *error = why ? escaped(why) : "the loader gave no reason";
    }
#endif
    if (lib.handle_) {
        lib.path_ = path;
    }
    return lib;
}

void* PluginLibrary::symbol(const char* name, std::string* error) const {
    if (!handle_) {
        if (error) {
            *error = "library is not loaded";
        }
        return nullptr;
    }
#if defined(_WIN32)
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (!address && error) {
        *error = quoted(path_) + " has no export named " + quoted(name) + " (" + last_windows_error_text() + ")";
    }
#else
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address && error) {
        const char* why = dlerror();
        *error =
            quoted(path_) + " has no export named " + quoted(name) + (why ? " (" + escaped(why) + ")" : std::string());
    }
#endif
    return address;
}

void* PluginLibrary::function_address(const char* name, std::string* error) const {
    void* address = symbol(name, error);
    if (address && !is_code(address)) {
        if (error) {
            *error = escaped(path_) + ": export " + quoted(name) + " is not a function";
        }
        return nullptr;
    }
    return address;
}

#if defined(_WIN32)
std::string windows_error_text(unsigned long code) {
    char* text = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n ? std::string(text, n) : "system error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::string last_windows_error_text() { return windows_error_text(GetLastError()); }
#endif

std::string plugin_file_name(const std::string& base) {
#if defined(_WIN32)
    return base + ".dll";
#elif defined(__APPLE__)
    return "lib" + base + ".dylib";
#else
    return "lib" + base + ".so";
#endif
}

}  // namespace hostkit
