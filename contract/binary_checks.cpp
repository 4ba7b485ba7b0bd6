#include "binary_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

#include "allocation_watch.h"
#include "hostkit/hex_text.h"
#include "mmu_rig.h"
#include "objfile/elf_file.h"
#include "objfile/pe_file.h"
#include "plugin_exports.h"

namespace contract {

namespace {

using hostkit::hex_number;
using hostkit::quoted;

// A plug-in file as the rules see it, whatever its format.
struct Binary {
    bool pe = false;
    std::vector<std::string> exports;          // by name
    std::vector<std::string> ordinal_exports;  // PE: "#n", reachable by ordinal only
    std::vector<std::string> needs;            // libraries or DLLs, as named
    std::vector<std::string> imports;          // function names
    std::vector<std::string> load_calls;       // what runs at load or unload, described
    std::vector<std::string> tls;              // thread-local storage, described
    std::string stack;                         // what makes the stack executable, or empty
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Entries of an ELF start-up array beyond the start-up files' own: crtbegin
// puts frame_dummy first in .init_array and __do_global_dtors_aux first in
// .fini_array.  A stripped file names nothing, so there its first entry is
// taken for the start-up files'.
void describe_calls(const std::vector<objfile::ElfCall>& calls, std::string_view startup, const char* when,
                    const char* array, std::vector<std::string>& out) {
    for (size_t i = 0; i < calls.size(); ++i) {
        const objfile::ElfCall& c = calls[i];
        if (c.name == startup || (c.name.empty() && i == 0 && !startup.empty())) {
            continue;
        }
        out.push_back("runs " + (c.name.empty() ? "the function at " + hex_number(c.target) : quoted(c.name)) + " at " +
                      when + " (" + array + ")");
    }
}

// judge_elf and judge_pe read a library through objfile and say what of it
// the rules care about, in their words: the exports and imports, what runs
// at load or unload beyond the start-up files' own, thread-local storage,
// an executable stack.
std::optional<Binary> judge_elf(const std::string& path, std::string* error) {
    const auto elf = objfile::read_elf_file(path, error);
    if (!elf) {
        return std::nullopt;
    }
    Binary b;
    for (const objfile::ElfSymbol& s : elf->dynamic_symbols) {
        // A version script's version names are symbols too, but nothing
        // that can be called.
        if (s.name.empty() || !s.global || s.version_definition) {
            continue;
        }
        if (s.defined && s.visible) {
            b.exports.push_back(s.name);
        } else if (!s.defined) {
            b.imports.push_back(s.name);
        }
    }
    b.needs = elf->needed;
    describe_calls(elf->preinit_calls, "", "load", ".preinit_array", b.load_calls);
    describe_calls(elf->init_calls, "frame_dummy", "load", ".init_array", b.load_calls);
    describe_calls(elf->fini_calls, "__do_global_dtors_aux", "unload", ".fini_array", b.load_calls);
    // DT_INIT and DT_FINI are the start-up files' _init and _fini, unless
    // the library named a function of its own (-Wl,-init=f).
    const auto single = [&](const std::optional<objfile::ElfCall>& c, bool startup, const char* when, const char* tag) {
        if (c && !startup) {
            b.load_calls.push_back("runs " +
                                   (c->name.empty() ? "the function at " + hex_number(c->target) : quoted(c->name)) +
                                   " at " + when + " (" + tag + ")");
        }
    };
    single(elf->init_function, elf->init_function_is_startup, "load", "DT_INIT");
    single(elf->fini_function, elf->fini_function_is_startup, "unload", "DT_FINI");
    if (elf->ctors_entries) {
        b.load_calls.push_back("has " + std::to_string(elf->ctors_entries) + " entries in .ctors or .dtors");
    }
    if (elf->has_tls) {
        b.tls.push_back("has thread-local storage (a PT_TLS segment)");
    }
    if (!elf->has_stack_header) {
        b.stack = "has no PT_GNU_STACK header, so the loader gives the process an executable stack";
    } else if (elf->executable_stack) {
        b.stack = "asks for an executable stack (PT_GNU_STACK with X)";
    }
    return b;
}

std::optional<Binary> judge_pe(const std::string& path, std::string* error) {
    const auto pe = objfile::read_pe_file(path, error);
    if (!pe) {
        return std::nullopt;
    }
    Binary b;
    b.pe = true;
    b.exports = pe->exported_names;
    for (uint32_t ordinal : pe->ordinal_only_exports) {
        b.ordinal_exports.push_back("#" + std::to_string(ordinal));
    }
    b.needs = pe->imported_dlls;
    for (const auto& [dll, functions] : pe->imported_functions) {
        b.imports.insert(b.imports.end(), functions.begin(), functions.end());
    }
    // On 32-bit x86 a C name carries a leading underscore in the symbol
    // table, and a stdcall one its "@n" too; the rules speak of C names.
    const auto c_name = [&](uint32_t rva) {
        std::string name = objfile::symbol_at(*pe, rva);
        if (pe->machine == objfile::pe_machine_i386 && !name.empty() && name[0] == '_') {
            name.erase(0, 1);
            if (const size_t at = name.rfind('@'); at != std::string::npos && at > 0) {
                name.erase(at);
            }
        }
        return name;
    };
    const auto named = [&](uint32_t rva) {
        const std::string name = c_name(rva);
        return name.empty() ? "the function at " + hex_number(rva) : quoted(name);
    };
    // libgcc's start-up file registers the DLL's unwind tables from the
    // constructor list.
    for (uint32_t rva : pe->constructors) {
        if (c_name(rva) == "register_frame_ctor") {
            continue;
        }
        b.load_calls.push_back("runs " + named(rva) + " at load (its constructor list)");
    }
    for (uint32_t rva : pe->destructors) {
        b.load_calls.push_back("runs " + named(rva) + " at unload (its destructor list)");
    }
    // The MinGW start-up registers two TLS callbacks of its own, to run
    // the constructor lists and TLS destructors; a stripped image names
    // neither, so there two are allowed.
    const bool stripped = pe->symbols.empty();
    for (size_t i = 0; i < pe->tls_callbacks.size(); ++i) {
        const std::string name = c_name(pe->tls_callbacks[i]);
        if (name == "__dyn_tls_init" || name == "__dyn_tls_dtor" || (stripped && i < 2)) {
            continue;
        }
        b.load_calls.push_back("runs " + named(pe->tls_callbacks[i]) + " as a TLS callback");
    }
    // MinGW's start-up keeps its marker, one pointer wide, in the TLS
    // template; anything more is the library's own.  GCC's emulated TLS
    // shows by its symbols.
    const uint64_t startup_template = pe->is_pe32_plus ? 8 : 4;
    if (pe->tls_template_size > startup_template) {
        b.tls.push_back("has thread-local storage (a TLS template of " + std::to_string(pe->tls_template_size) +
                        " bytes, where the start-up's own takes " + std::to_string(startup_template) + ")");
    }
    for (const objfile::PeSymbol& s : pe->symbols) {
        for (std::string_view prefix : {"__emutls_v.", "___emutls_v."}) {
            if (s.name.rfind(prefix, 0) == 0) {
                b.tls.push_back("keeps " + quoted(s.name.substr(prefix.size())) + " in thread-local storage");
            }
        }
    }
    if (!(pe->dll_characteristics & objfile::pe_nx_compatible)) {
        b.stack = "is not marked NX-compatible, so its stack and data may run as code";
    }
    return b;
}

// The library at path judged in its own format.
std::optional<Binary> judge_binary(const std::string& path, std::string* error) {
    if (objfile::looks_like_elf(path)) {
        return judge_elf(path, error);
    }
    return judge_pe(path, error);
}

// A library built with a sanitizer needs its runtime and runs its
// constructors on purpose; the rules about both cannot be applied to it.
bool sanitized(const Binary& b) {
    for (const std::string& lib : b.needs) {
        for (std::string_view runtime : {"libasan", "libubsan", "libtsan", "libclang_rt"}) {
            if (lib.rfind(runtime, 0) == 0) {
                return true;
            }
        }
    }
    for (const std::string& f : b.imports) {
        for (std::string_view entry : {"__asan_", "__tsan_", "__ubsan_", "__sanitizer_"}) {
            if (f.rfind(entry, 0) == 0) {
                return true;
            }
        }
    }
    return false;
}

constexpr std::string_view sanitized_reason =
    "the library is built with a sanitizer, whose runtime it needs and whose "
    "constructors it runs by design";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

CheckResult not_checked_because(std::string_view why) {
    return CheckResult(std::string(not_checked_prefix) + std::string(why));
}

// Runs rule on the file, or says why the file cannot be read.
template <std::vector<std::string> (*rule)(const Binary&, PluginKind), bool waived_when_sanitized = false>
CheckResult check(const std::string& path, PluginKind kind) {
    std::string error;
    const auto binary = judge_binary(path, &error);
    if (!binary) {
        return CheckResult("cannot read " + error);
    }
    if (waived_when_sanitized && sanitized(*binary)) {
        return not_checked_because(sanitized_reason);
    }
    return CheckResult(joined(rule(*binary, kind)));
}

// A short workload through the watch: binding, dirbase, translated reads
// and writes with the accessed-bit write-back, a fault, the control
// register; or paints at several places and glyphs.
CheckResult allocation_rule(const std::string& path, PluginKind kind) {
    if (const std::string_view why = AllocationWatch::not_counted(); !why.empty()) {
        return not_checked_because(why);
    }
    std::string error;
    AllocationWatch watch;
    if (kind == PluginKind::Mmu) {
        LoadedMmu plugin;
        if (!load_mmu(path, &plugin, &error)) {
            return CheckResult(error);
        }
        const MmuExports mmu = watch.watched(plugin.exports);
        MmuRig rig(mmu);
        rig.set_dirbase(0x1000);
        rig.map(0x00400000, 0x3000, 0x00005007);
        rig.call(0x00400123, 0, ACC_READ);
        rig.call(0x00400124, 0x5A, 0);
        rig.call(0x00800000, 0, ACC_READ);
        rig.call(1, 0, ACC_CTRL | ACC_READ);
    } else {
        LoadedGlyph plugin;
        if (!load_glyph(path, &plugin, &error)) {
            return CheckResult(error);
        }
        const GlyphExports glyph = watch.watched(plugin.exports);
        std::vector<uint8_t> pixels(24 * 16 * 3), font(16, 0xA5);
        for (int32_t x = 0; x <= 16; x += 4) {
            glyph.blit(pixels.data(), font.data(), 24, 16, x, x / 2, x & 1, 0x123456);
        }
    }
    return CheckResult(watch.report());
}

bool is_abi_name(std::string_view name, PluginKind kind) {
    const auto names = abi_exports(kind);
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> exports_rule(const Binary& b, PluginKind kind) {
    std::vector<std::string> faults;
    for (std::string_view want : abi_exports(kind)) {
        if (std::find(b.exports.begin(), b.exports.end(), want) == b.exports.end()) {
            faults.push_back("does not export " + quoted(want));
        }
    }
    for (const std::string& name : b.exports) {
        if (!is_abi_name(name, kind)) {
            faults.push_back("exports " + quoted(name) + " beyond the ABI");
        }
    }
    for (const std::string& ordinal : b.ordinal_exports) {
        faults.push_back("exports function " + ordinal + " by ordinal only, beyond the ABI");
    }
    return faults;
}

// The ABI name a decorated export stands for, and how it was decorated,
// or nothing: C++ mangling (_Z<length><name>...), a stdcall or fastcall
// suffix (@n), a leading underscore or @, an MSVC C++ name (?name@@...).
std::optional<std::pair<std::string, std::string>> undecorated(std::string name) {
    std::string how;
    if (name.rfind("_Z", 0) == 0) {
        size_t i = 2, length = 0;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) {
            length = length * 10 + static_cast<size_t>(name[i++] - '0');
        }
        if (length == 0 || i + length > name.size()) {
            return std::nullopt;
        }
        return std::pair{name.substr(i, length), std::string("C++ mangling")};
    }
    if (name.rfind('?', 0) == 0) {
        return std::pair{name.substr(1, name.find('@') - 1), std::string("C++ mangling")};
    }
    if (const size_t at = name.rfind('@'); at != std::string::npos && at > 0) {
        name.erase(at);
        how = "a calling-convention suffix";
    }
    if (!name.empty() && (name[0] == '_' || name[0] == '@')) {
        name.erase(0, 1);
        how = how.empty() ? "a leading underscore" : how;
    }
    if (how.empty()) {
        return std::nullopt;
    }
    return std::pair{name, how};
}

std::vector<std::string> names_rule(const Binary& b, PluginKind kind) {
    std::vector<std::string> faults;
    for (const std::string& name : b.exports) {
        if (is_abi_name(name, kind)) {
            continue;
        }
        if (const auto plain = undecorated(name); plain && is_abi_name(plain->first, kind)) {
            faults.push_back("exports " + quoted(plain->first) + " as " + quoted(name) + ", decorated with " +
                             plain->second + " instead of under its plain name");
        }
    }
    return faults;
}

// What every system has: the C library (with glibc, its dynamic loader too,
// which serves a shared library's thread-local storage), and on Windows the
// kernel and the C runtime in either of its forms (msvcrt, or the UCRT
// through its API sets).
bool is_c_library(const std::string& lib, bool pe) {
    if (!pe) {
        for (std::string_view c : {"libc.so", "ld-linux", "ld64.so", "ld.so"}) {
            if (lib.rfind(c, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    const std::string n = lower(lib);
    return n == "kernel32.dll" || n == "msvcrt.dll" || n == "ucrtbase.dll" || n.rfind("api-ms-win-crt-", 0) == 0;
}

bool is_cxx_runtime(const std::string& f) {
    return f.rfind("_Z", 0) == 0 || (f.rfind("__cxa_", 0) == 0 && f != "__cxa_finalize") ||
           f.rfind("__gxx_personality", 0) == 0 || f.rfind("_Unwind_", 0) == 0;
}

std::vector<std::string> needs_rule(const Binary& b, PluginKind) {
    std::vector<std::string> faults;
    for (const std::string& lib : b.needs) {
        if (!is_c_library(lib, b.pe)) {
            faults.push_back("needs " + lib);
        }
    }
    for (const std::string& f : b.imports) {
        if (is_cxx_runtime(f)) {
            faults.push_back("imports " + quoted(f) + " of the C++ runtime");
        }
    }
    return faults;
}

std::vector<std::string> load_rule(const Binary& b, PluginKind) { return b.load_calls; }

std::vector<std::string> tls_rule(const Binary& b, PluginKind) { return b.tls; }

std::vector<std::string> stack_rule(const Binary& b, PluginKind) {
    return b.stack.empty() ? std::vector<std::string>{} : std::vector<std::string>{b.stack};
}

constexpr Scope binary = Scope::Binary;

constexpr BinaryCheck list[] = {
    {"binary-exports", "The library exports exactly the ABI's names, and nothing else.", binary, check<exports_rule>},
    {"binary-plain-names", "The ABI's names are exported undecorated, with the platform's default calling convention.",
     binary, check<names_rule>},
    {"binary-needs-c-only", "The library needs nothing at run time beyond the C library.", binary,
     check<needs_rule, true>},
    {"binary-no-static-init", "The library runs no static constructors or destructors at load or unload.", binary,
     check<load_rule, true>},
    {"binary-no-tls", "The library keeps no thread-local storage.", binary, check<tls_rule>},
    {"binary-no-exec-stack", "The library does not ask for an executable stack.", binary, check<stack_rule>},
    {"no-allocation",
     "The library calls no malloc, calloc, realloc, free, operator new or operator delete during its calls.", binary,
     allocation_rule},
};

}  // namespace

std::span<const std::string_view> abi_exports(PluginKind kind) {
    if (kind == PluginKind::Mmu) {
        return kMmuExportNames;
    }
    return kGlyphExportNames;
}

std::span<const BinaryCheck> binary_checks() { return list; }

CheckResult run_check(const BinaryCheck& check, const std::string& path, PluginKind kind) {
    return check.run(path, kind);
}

bool not_checked(const CheckResult& outcome) {
    return !outcome.findings.empty() && outcome.findings.front().note.starts_with(not_checked_prefix);
}

}  // namespace contract
