#include "plugins.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "failure.h"
#include "objfile/elf_machine.h"
#include "tools/common/readers/file_bytes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>  // program_invocation_short_name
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

// This program's own name, for the message about a library built for
// another machine: plughost or plughost-run, whichever loads it.
std::string program_name() {
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return "plughost";
#endif
}

// What the loader is not asked to load: a path that is not a regular file
// (the loader's open waits on a FIFO for a writer that never comes, and
// reads a device without end), and an ELF library for another machine,
// which the loader calls only "cannot open shared object file".  The file
// is opened without blocking and only its first bytes read.  A path that
// cannot be opened at all is left to the loader, whose message names it.
void vet_library(const std::string& path) {
    uint8_t start[objfile::kElfMachineBytes];
    size_t got = 0;
    try {
        readers::InputFile file(path);
        while (got < sizeof start) {
            const size_t n = file.read_some(start + got, sizeof start - got);
            if (n == 0) {
                break;
            }
            got += n;
        }
    } catch (const readers::NotRegularFile& e) {
        throw Failure("plug-in " + quoted(path) + " cannot be loaded: it " + e.what());
    } catch (const readers::InputError&) {
        return;
    }
    const std::optional<objfile::ElfMachine> built_for = objfile::elf_machine(start, got);
#if !defined(_WIN32)
    const std::optional<objfile::ElfMachine> host = objfile::host_elf_machine();
    if (built_for && host && *built_for != *host) {
        throw Failure("plug-in " + quoted(path) + " cannot be loaded: it is built for " +
                      objfile::machine_name(*built_for) + "; this " + program_name() + " runs " +
                      objfile::machine_name(*host) + " libraries");
    }
#else
    if (built_for) {
        throw Failure("plug-in " + quoted(path) + " cannot be loaded: it is an ELF library built for " +
                      objfile::machine_name(*built_for) + "; this " + program_name() + " loads Windows DLLs");
    }
#endif
}

hostkit::PluginLibrary open_library(const std::string& path) {
    vet_library(path);
    std::string error;
    hostkit::PluginLibrary lib = hostkit::PluginLibrary::open(path, &error);
    if (!lib.loaded()) {
        throw Failure("plug-in " + quoted(path) + " cannot be loaded: " + error);
    }
    return lib;
}

// Opens the library at path and finds its exports with find, kind naming
// the plug-in in the message of a missing export.
template <typename Loaded, typename Find>
Loaded load_plugin(const std::string& path, Find find, const char* kind) {
    Loaded plugin{open_library(path), {}};
    std::string error;
    if (!find(plugin.library, &plugin.exports, &error)) {
        throw Failure(std::string(kind) + " plug-in " + error);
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

MmuPlugin open_mmu(const std::string& path) { return load_plugin<MmuPlugin>(path, contract::find_mmu_exports, "MMU"); }

GlyphPlugin open_glyph(const std::string& path) {
    return load_plugin<GlyphPlugin>(path, contract::find_glyph_exports, "glyph");
}

}  // namespace plughost
