#include "plugins.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "failure.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace plughost {

namespace {

namespace fs = std::filesystem;

std::string executable_dir() {
#if defined(_WIN32)
    std::vector<wchar_t> name(32768);
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    return n == 0 || n == name.size() ? std::string() : fs::path(name.data()).parent_path().string();
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
#endif
}

// The contract's loader for a command: its message, as a Failure.
template <typename Loaded>
Loaded load_plugin(const std::string& path, bool (*load)(const std::string&, Loaded*, std::string*)) {
    Loaded plugin;
    std::string error;
    if (!load(path, &plugin, &error)) {
        throw Failure(error);
    }
    return plugin;
}

}  // namespace

std::string find_plugin(const std::optional<std::string>& plugins_dir, const std::string& base) {
    const std::string file = hostkit::plugin_file_name(base);
    if (plugins_dir) {
        return (fs::path(*plugins_dir) / file).string();
    }
    std::vector<std::string> tried;
    // Only folders found from this program's own place: where an install
    // puts the plug-ins (beside it on Windows, ../lib/<triplet>/ez80-plugins
    // on Linux), then where the build puts them (../plugins from the
    // build's bin folder), then this program's folder.  No absolute path of
    // the build is kept, so an installed program never looks in the tree it
    // was built in, and a build tree that moves still finds its own.
    const std::string self = executable_dir();
    const auto from_self = [&self](const char* relative) {
        return self.empty() || fs::path(relative) == "." ? self
                                                         : (fs::path(self) / relative).lexically_normal().string();
    };
    for (const std::string& dir :
         {from_self(PLUGHOST_INSTALLED_PLUGIN_DIR), from_self(PLUGHOST_BUILD_PLUGIN_DIR), self}) {
        if (dir.empty() || std::find(tried.begin(), tried.end(), dir) != tried.end()) {
            continue;
        }
        const fs::path candidate = fs::path(dir) / file;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) {
            return candidate.string();
        }
        tried.push_back(dir);
    }
    std::string where;
    for (const std::string& dir : tried) {
        where += (where.empty() ? "" : " or ") + quoted(dir);
    }
    throw Failure("plug-in " + file + " is not in " + where +
                  "; build it (scripts/demo) or name its folder with --plugins DIR");
}

MmuPlugin open_mmu(const std::string& path) { return load_plugin(path, contract::load_mmu); }

GlyphPlugin open_glyph(const std::string& path) { return load_plugin(path, contract::load_glyph); }

}  // namespace plughost
