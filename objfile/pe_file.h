// Reads what the Windows loader acts on in a PE file (a DLL or a program,
// 32- or 64-bit) straight from its bytes, so that a validator on any
// platform can see a DLL as the loader sees it: the export and import
// tables, the DLL characteristics, thread-local storage and its callbacks,
// and, where the COFF symbol table was kept, the static constructor lists.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace objfile {

// IMAGE_FILE_HEADER.Machine values.
inline constexpr uint16_t pe_machine_i386 = 0x014c;
inline constexpr uint16_t pe_machine_amd64 = 0x8664;

// IMAGE_DLLCHARACTERISTICS_NX_COMPAT: the image runs with data execution
// prevention, so its stack and heap are not executable.
inline constexpr uint16_t pe_nx_compatible = 0x0100;

struct PeSymbol {
    std::string name;
    uint32_t rva = 0;
};

struct PeFile {
    uint16_t machine = 0;
    bool is_dll = false;
    bool is_pe32_plus = false;  // the 64-bit optional header
    // The names in the export name table, in table order, as the loader
    // matches them against GetProcAddress's argument.
    std::vector<std::string> exported_names;
    // Exported functions reachable by ordinal only (no name points at them).
    std::vector<uint32_t> ordinal_only_exports;
    // Each imported DLL, in table order, with the functions taken from it:
    // a name, or "#n" for an import by ordinal n.
    std::vector<std::string> imported_dlls;
    std::map<std::string, std::vector<std::string>> imported_functions;
    uint16_t dll_characteristics = 0;
    bool has_tls_directory = false;
    uint64_t tls_template_size = 0;       // initialised bytes and zero fill
    std::vector<uint32_t> tls_callbacks;  // relative addresses, in order
    // From the COFF symbol table, empty when the image was stripped.
    std::vector<PeSymbol> symbols;
    std::vector<uint32_t> constructors, destructors;  // relative addresses
};

// The symbol at rva, or empty.
std::string symbol_at(const PeFile& file, uint32_t rva);

// Parses the file at path.  On failure returns nothing and puts what was
// wrong, naming the file, into *error.
std::optional<PeFile> read_pe_file(const std::string& path, std::string* error);

}  // namespace objfile
