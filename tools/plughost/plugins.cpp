#include "plugins.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "failure.h"

namespace plughost {

namespace {

namespace fs = std::filesystem;

std::string executable_dir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

// dlopen searches the system's library path for a name without a slash;
// a path the user typed means the file at that path.
std::string loader_path(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

hostkit::PluginLibrary open_library(const std::string& path) {
    std::string error;
    hostkit::PluginLibrary lib = hostkit::PluginLibrary::open(loader_path(path), &error);
    if (!lib.loaded()) {
        throw Failure("plug-in " + quoted(path) + " cannot be loaded: " + error);
    }
    return lib;
}

}  // namespace

std::string find_plugin(const std::optional<std::string>& plugins_dir, const std::string& base) {
    const std::string file = hostkit::plugin_file_name(base);
    if (plugins_dir) {
        return (fs::path(*plugins_dir) / file).string();
    }
    std::vector<std::string> tried;
    for (const std::string& dir : {std::string(PLUGHOST_BUILD_PLUGIN_DIR), executable_dir()}) {
        if (dir.empty()) {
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
    throw Failure("plug-in " + file + " is not in " + where + "; build it (scripts/demo) or name its folder with --plugins DIR");
}

MmuPlugin load_mmu(const std::string& path) {
    MmuPlugin plugin{open_library(path), {}};
    std::string error;
    if (!contract::find_mmu_exports(plugin.library, &plugin.exports, &error)) {
        throw Failure("MMU plug-in " + error);
    }
    return plugin;
}

GlyphPlugin load_glyph(const std::string& path) {
    GlyphPlugin plugin{open_library(path), {}};
    std::string error;
    if (!contract::find_glyph_exports(plugin.library, &plugin.exports, &error)) {
        throw Failure("glyph plug-in " + error);
    }
    return plugin;
}

}  // namespace plughost
