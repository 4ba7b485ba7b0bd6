// Reads the export and import tables of a Windows PE file (a DLL or a
// program, 32- or 64-bit) straight from its bytes, so that tests on any
// platform can see a DLL as the Windows loader sees it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// IMAGE_FILE_HEADER.Machine values.
inline constexpr uint16_t pe_machine_i386 = 0x014c;
inline constexpr uint16_t pe_machine_amd64 = 0x8664;

struct PeImage {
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
};

// Parses the file at path.  On failure returns nothing and puts what was
// wrong, naming the file, into *error.
std::optional<PeImage> read_pe_image(const std::string& path, std::string* error);

}  // namespace testkit
