#include <optional>
#include <span>

#include "hostkit/dirbase_lanes.h"
#include "hostkit/hex_text.h"
#include "objfile/elf_machine.h"
#include "objfile/file_reader.h"
#include "plugin_exports.h"

#if !defined(_WIN32) && defined(__GLIBC__)
#include <errno.h>  // program_invocation_short_name
#endif

namespace contract {

namespace {

std::string cannot_be_loaded(const std::string& path, const std::string& reason) {
    return "plug-in " + hostkit::quoted(path) + " cannot be loaded: " + reason;
}

// The running program's own name, for the message about a library built
// for another machine: whichever host loads it.
std::string program_name() {
#if !defined(_WIN32) && defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return "program";
#endif
}

// Why the loader is not to be asked to load path, or nothing: a path that
// is not a regular file (the loader's open waits on a FIFO for a writer
// that never comes, and reads a device without end), and an ELF library
// for another machine, which the loader calls only "cannot open shared
// object file".  The file is opened without blocking and only its first
// bytes read.  A path that cannot be opened at all is left to the loader,
// whose message names it.
std::optional<std::string> refusal(const std::string& path) {
    std::string refused;
    const std::optional<objfile::FileReader> start =
        objfile::FileReader::open_start(path, objfile::kElfMachineBytes, nullptr, &refused);
    if (!start) {
        return refused.empty() ? std::nullopt : std::optional<std::string>("it " + refused);
    }
    const std::span<const unsigned char> header = start->bytes();
    const std::optional<objfile::ElfMachine> built_for = objfile::elf_machine(header.data(), header.size());
#if !defined(_WIN32)
    const std::optional<objfile::ElfMachine> host = objfile::host_elf_machine();
    if (built_for && host && *built_for != *host) {
        return "it is built for " + objfile::machine_name(*built_for) + "; this " + program_name() + " runs " +
               objfile::machine_name(*host) + " libraries";
    }
#else
    if (built_for) {
        return "it is an ELF library built for " + objfile::machine_name(*built_for) + "; this " + program_name() +
               " loads Windows DLLs";
    }
#endif
    return std::nullopt;
}

// Opens the library and finds the exports with find, or says why not; kind
// names the plug-in in the message of a missing export.
template <typename Loaded, typename Exports>
bool load(const std::string& path, Loaded* plugin, bool (*find)(const hostkit::PluginLibrary&, Exports*, std::string*),
          const char* kind, std::string* error) {
    if (const std::optional<std::string> why = refusal(path)) {
        *error = cannot_be_loaded(path, *why);
        return false;
    }
    std::string reason;
    plugin->library = hostkit::PluginLibrary::open(path, &reason);
    if (!plugin->library.loaded()) {
        *error = cannot_be_loaded(path, reason);
        return false;
    }
    if (!find(plugin->library, &plugin->exports, &reason)) {
        *error = std::string(kind) + " plug-in " + reason;
        plugin->library = {};
        return false;
    }
    return true;
}

}  // namespace

bool find_mmu_exports(const hostkit::PluginLibrary& lib, MmuExports* exports, std::string* error) {
    exports->init = lib.function<pagewarden_init_fn>(kMmuInitExport, error);
    if (!exports->init) {
        return false;
    }
    exports->access = lib.function<pagewarden_access_fn>(kMmuAccessExport, error);
    return exports->access != nullptr;
}

bool find_glyph_exports(const hostkit::PluginLibrary& lib, GlyphExports* exports, std::string* error) {
    exports->blit = lib.function<glyphblit_fn>(kGlyphExport, error);
    return exports->blit != nullptr;
}

bool load_mmu(const std::string& path, LoadedMmu* mmu, std::string* error) {
    return load(path, mmu, find_mmu_exports, "MMU", error);
}

bool load_glyph(const std::string& path, LoadedGlyph* glyph, std::string* error) {
    return load(path, glyph, find_glyph_exports, "glyph", error);
}

void write_dirbase(const MmuExports& mmu, uint32_t value) { hostkit::write_dirbase(mmu.access, value); }

uint32_t read_dirbase(const MmuExports& mmu) { return hostkit::read_dirbase(mmu.access); }

}  // namespace contract
