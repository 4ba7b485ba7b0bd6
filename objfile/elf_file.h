// What an ELF shared library or object file holds that a loader acts on:
// its dynamic symbols, the libraries it needs, the functions it runs at
// load and unload, thread-local storage and the stack it asks for.  Read
// straight from the file's bytes (32- or 64-bit, either byte order), so
// that a validator needs no binutils.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace objfile {

struct ElfSymbol {
    std::string name;  // without a version
    uint64_t value = 0;
    bool defined = false;   // not SHN_UNDEF
    bool absolute = false;  // SHN_ABS: a value, not an address in a section
    bool global = false;    // binding global, weak or unique
    bool visible = false;   // default or protected visibility
    bool function = false;  // STT_FUNC or STT_GNU_IFUNC
    // The linker's symbol that names a version of a version script
    // (EZ80_1.0): an absolute symbol named in .gnu.version_d, which no
    // caller can call.
    bool version_definition = false;
};

// One function the loader calls at load or unload (an entry of
// DT_INIT_ARRAY and its kin, or DT_INIT / DT_FINI): the address it calls
// and the symbol there, when a symbol table names one.
struct ElfCall {
    uint64_t target = 0;
    std::string name;
};

struct ElfFile {
    uint16_t type = 0;  // ET_DYN, ET_REL, ...
    uint16_t machine = 0;
    bool is_64 = false;
    std::vector<std::string> section_names;
    std::vector<std::string> needed;  // DT_NEEDED, in order
    // What the loader runs, read as it reads them: from the dynamic segment
    // (PT_DYNAMIC) of a linked file, from the sections of an object file.
    // init_function and fini_function are DT_INIT and DT_FINI; the start-up
    // files' _init and _fini, at the start of .init and .fini, are marked.
    std::vector<ElfSymbol> dynamic_symbols;  // .dynsym, without its null entry
    std::vector<ElfSymbol> symbols;          // .symtab, when not stripped
    std::vector<ElfCall> init_calls, fini_calls, preinit_calls;
    std::optional<ElfCall> init_function, fini_function;
    bool init_function_is_startup = false, fini_function_is_startup = false;
    uint64_t ctors_entries = 0;     // old-style .ctors/.dtors, markers left out
    bool has_tls = false;           // a PT_TLS segment or .tdata/.tbss
    bool has_stack_header = false;  // PT_GNU_STACK present
    bool executable_stack = false;  // PT_GNU_STACK with PF_X
};

// Parses the file at path.  On failure returns nothing and puts what was
// wrong, naming the file, into *error.
std::optional<ElfFile> read_elf_file(const std::string& path, std::string* error);

// True when the file starts like an ELF file.
bool looks_like_elf(const std::string& path);

}  // namespace objfile
