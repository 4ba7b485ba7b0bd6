#include "pe_file.h"

#include <set>

#include "file_reader.h"

namespace objfile {

namespace {

using Bytes = FileReader;

struct Section {
    uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

// Maps relative virtual addresses to file offsets through the section table.
class AddressMap {
public:
    AddressMap(Bytes& bytes, std::vector<Section> sections) : bytes_(bytes), sections_(std::move(sections)) {}

    uint64_t offset(uint32_t rva, const char* what) {
        for (const Section& s : sections_) {
            const uint32_t span = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
            if (rva >= s.virtual_address && rva - s.virtual_address < span) {
                const uint32_t into = rva - s.virtual_address;
                if (into >= s.raw_size) {
                    bytes_.fail(std::string(what) + " lies in a section's uninitialised tail");
                    return 0;
                }
                return uint64_t{s.raw_offset} + into;
            }
        }
        bytes_.fail(std::string(what) + " points outside every section");
        return 0;
    }

private:
    Bytes& bytes_;
    std::vector<Section> sections_;
};

// Guards against tables that claim more entries than any real DLL has.
constexpr uint32_t max_entries = 65536;

void read_exports(Bytes& b, AddressMap& map, uint32_t rva, PeFile& image) {
    const uint64_t dir = map.offset(rva, "the export directory");
    const uint32_t ordinal_base = b.u32(dir + 16, "the export directory");
    const uint32_t function_count = b.u32(dir + 20, "the export directory");
    const uint32_t name_count = b.u32(dir + 24, "the export directory");
    const uint32_t functions_rva = b.u32(dir + 28, "the export directory");
    const uint32_t names_rva = b.u32(dir + 32, "the export directory");
    const uint32_t ordinals_rva = b.u32(dir + 36, "the export directory");
    if (!b.ok()) {
        return;
    }
    if (function_count > max_entries || name_count > max_entries) {
        b.fail("the export directory claims " + std::to_string(function_count) + " functions and " +
               std::to_string(name_count) + " names");
        return;
    }
    std::set<uint32_t> named;
    if (name_count > 0) {
        const uint64_t names = map.offset(names_rva, "the export name table");
        const uint64_t ordinals = map.offset(ordinals_rva, "the export ordinal table");
        for (uint32_t i = 0; i < name_count && b.ok(); ++i) {
            const uint32_t name_rva = b.u32(names + 4 * uint64_t{i}, "the export name table");
            const uint16_t index = b.u16(ordinals + 2 * uint64_t{i}, "the export ordinal table");
            std::string name = b.text(map.offset(name_rva, "an export name"), "an export name");
            if (b.ok()) {
                image.exported_names.push_back(std::move(name));
                named.insert(index);
            }
        }
    }
    if (function_count > 0) {
        const uint64_t functions = map.offset(functions_rva, "the export address table");
        for (uint32_t i = 0; i < function_count && b.ok(); ++i) {
            // A zero address is an unused slot in the ordinal range.
            if (b.u32(functions + 4 * uint64_t{i}, "the export address table") != 0 && !named.count(i)) {
                image.ordinal_only_exports.push_back(ordinal_base + i);
            }
        }
    }
}

void read_imports(Bytes& b, AddressMap& map, uint32_t rva, PeFile& image) {
    const uint64_t table = map.offset(rva, "the import directory");
    for (uint32_t i = 0; b.ok(); ++i) {
        if (i == max_entries) {
            b.fail("the import directory has no end");
            return;
        }
        const uint64_t entry = table + 20 * uint64_t{i};
        const uint32_t lookup_rva = b.u32(entry, "the import directory");
        const uint32_t name_rva = b.u32(entry + 12, "the import directory");
        const uint32_t address_rva = b.u32(entry + 16, "the import directory");
        if (!b.ok() || (lookup_rva == 0 && name_rva == 0 && address_rva == 0)) {
            return;
        }
        const std::string dll = b.text(map.offset(name_rva, "an imported DLL's name"), "an imported DLL's name");
        // The lookup table is the original; a bound image may have
        // overwritten the address table with addresses.
        const uint64_t thunks = map.offset(lookup_rva ? lookup_rva : address_rva, "an import lookup table");
        const unsigned width = image.is_pe32_plus ? 8 : 4;
        const uint64_t by_ordinal = uint64_t{1} << (8 * width - 1);
        std::vector<std::string>& functions = image.imported_functions[dll];
        for (uint32_t k = 0; b.ok(); ++k) {
            if (k == max_entries) {
                b.fail("the import lookup table of " + dll + " has no end");
                return;
            }
            const uint64_t thunk = b.read(thunks + uint64_t{width} * k, width, "an import lookup table");
            if (thunk == 0) {
                break;
            }
            if (thunk & by_ordinal) {
                functions.push_back("#" + std::to_string(thunk & 0xFFFF));
            } else {
                // Hint (2 bytes), then the name.
                const uint64_t hint = map.offset(static_cast<uint32_t>(thunk), "an imported function's name");
                functions.push_back(b.text(hint + 2, "an imported function's name"));
            }
        }
        image.imported_dlls.push_back(dll);
    }
}

// The TLS directory's addresses are absolute; the image is seen at its
// preferred base.
void read_tls(Bytes& b, AddressMap& map, uint32_t rva, uint64_t image_base, PeFile& image) {
    const unsigned width = image.is_pe32_plus ? 8 : 4;
    const uint64_t dir = map.offset(rva, "the TLS directory");
    const uint64_t start = b.read(dir, width, "the TLS directory");
    const uint64_t end = b.read(dir + width, width, "the TLS directory");
    const uint64_t callbacks = b.read(dir + 3 * uint64_t{width}, width, "the TLS directory");
    const uint32_t zero_fill = b.u32(dir + 4 * uint64_t{width}, "the TLS directory");
    image.has_tls_directory = true;
    image.tls_template_size = (end > start ? end - start : 0) + zero_fill;
    if (!b.ok() || callbacks == 0) {
        return;
    }
    const uint64_t list = map.offset(static_cast<uint32_t>(callbacks - image_base), "the TLS callback list");
    for (uint32_t k = 0; b.ok(); ++k) {
        if (k == max_entries) {
            b.fail("the TLS callback list has no end");
            return;
        }
        const uint64_t callback = b.read(list + uint64_t{width} * k, width, "the TLS callback list");
        if (callback == 0) {
            break;
        }
        image.tls_callbacks.push_back(static_cast<uint32_t>(callback - image_base));
    }
}

// The COFF symbol table that GNU ld leaves in an unstripped image: 18-byte
// records, then the string table for names longer than 8 bytes.
void read_symbols(Bytes& b, uint32_t table, uint32_t count, const std::vector<Section>& sections, PeFile& image) {
    if (count > 16 * max_entries) {
        b.fail("the symbol table claims " + std::to_string(count) + " entries");
        return;
    }
    const uint64_t strings = table + 18 * uint64_t{count};
    for (uint32_t i = 0; i < count && b.ok(); ++i) {
        const uint64_t s = table + 18 * uint64_t{i};
        std::string name;
        if (b.u32(s, "the symbol table") == 0) {
            name = b.text(strings + b.u32(s + 4, "the symbol table"), "a symbol's name");
        } else {
            for (unsigned k = 0; k < 8; ++k) {
                const char c = static_cast<char>(b.u8(s + k, "the symbol table"));
                if (c == 0) {
                    break;
                }
                name += c;
            }
        }
        const uint32_t value = b.u32(s + 8, "the symbol table");
        const auto section = static_cast<int16_t>(b.u16(s + 12, "the symbol table"));
        const uint8_t aux = b.u8(s + 17, "the symbol table");
        if (section > 0 && static_cast<size_t>(section) <= sections.size()) {
            image.symbols.push_back(
                {std::move(name), sections[static_cast<size_t>(section) - 1].virtual_address + value});
        }
        i += aux;
    }
}

// GNU ld gathers static constructors and destructors into lists that the
// MinGW start-up walks from DllMain: a -1 marker, the functions, a 0.
void read_constructor_lists(Bytes& b, AddressMap& map, uint64_t image_base, PeFile& image) {
    const unsigned width = image.is_pe32_plus ? 8 : 4;
    const uint64_t marker = width == 8 ? ~uint64_t{0} : 0xFFFFFFFFu;
    for (const PeSymbol& s : image.symbols) {
        const bool ctors = s.name == "__CTOR_LIST__" || s.name == "___CTOR_LIST__";
        const bool dtors = s.name == "__DTOR_LIST__" || s.name == "___DTOR_LIST__";
        std::vector<uint32_t>& list = ctors ? image.constructors : image.destructors;
        if ((!ctors && !dtors) || !list.empty()) {
            continue;
        }
        const uint64_t at = map.offset(s.rva, "a constructor list");
        for (uint32_t k = 0; b.ok(); ++k) {
            if (k == max_entries) {
                b.fail("a constructor list has no end");
                return;
            }
            const uint64_t entry = b.read(at + uint64_t{width} * k, width, "a constructor list");
            if (entry == 0) {
                break;
            }
            if (entry != marker) {
                list.push_back(static_cast<uint32_t>(entry - image_base));
            }
        }
    }
}

}  // namespace

std::string symbol_at(const PeFile& file, uint32_t rva) {
    for (const PeSymbol& s : file.symbols) {
        if (s.rva == rva && !s.name.empty() && s.name[0] != '.') {
            return s.name;
        }
    }
    return {};
}

std::optional<PeFile> read_pe_file(const std::string& path, std::string* error) {
    std::optional<Bytes> bytes = Bytes::open(path, error);
    if (!bytes) {
        return std::nullopt;
    }
    Bytes& b = *bytes;
    PeFile image;

    if (b.u16(0, "the DOS header") != 0x5A4D) {  // "MZ"
        b.fail("it has no DOS header (\"MZ\"): not a PE file");
    }
    const uint32_t pe = b.u32(0x3C, "the DOS header");
    if (b.ok() && b.u32(pe, "the PE signature") != 0x00004550) {  // "PE\0\0"
        b.fail("it has no PE signature where its DOS header points: not a PE file");
    }
    const uint64_t coff = uint64_t{pe} + 4;
    image.machine = b.u16(coff, "the COFF header");
    const uint16_t section_count = b.u16(coff + 2, "the COFF header");
    const uint32_t symbol_table = b.u32(coff + 8, "the COFF header");
    const uint32_t symbol_count = b.u32(coff + 12, "the COFF header");
    const uint16_t optional_size = b.u16(coff + 16, "the COFF header");
    image.is_dll = (b.u16(coff + 18, "the COFF header") & 0x2000) != 0;

    const uint64_t opt = coff + 20;
    const uint16_t magic = b.u16(opt, "the optional header");
    if (b.ok() && magic != 0x10b && magic != 0x20b) {
        b.fail("its optional header has the unknown magic number " + std::to_string(magic));
    }
    image.is_pe32_plus = magic == 0x20b;
    const uint64_t image_base =
        image.is_pe32_plus ? b.read(opt + 24, 8, "the optional header") : b.u32(opt + 28, "the optional header");
    image.dll_characteristics = b.u16(opt + 70, "the optional header");
    const uint64_t directories = opt + (image.is_pe32_plus ? 112 : 96);
    const uint32_t directory_count = b.u32(opt + (image.is_pe32_plus ? 108 : 92), "the optional header");

    std::vector<Section> sections;
    const uint64_t section_table = opt + optional_size;
    for (uint16_t i = 0; i < section_count && b.ok(); ++i) {
        const uint64_t s = section_table + 40 * uint64_t{i};
        sections.push_back({b.u32(s + 12, "the section table"), b.u32(s + 8, "the section table"),
                            b.u32(s + 20, "the section table"), b.u32(s + 16, "the section table")});
    }
    AddressMap map(b, sections);

    // Data directories 0 and 1: exports and imports.
    const uint32_t export_rva = directory_count > 0 ? b.u32(directories, "the data directories") : 0;
    const uint32_t import_rva = directory_count > 1 ? b.u32(directories + 8, "the data directories") : 0;
    if (b.ok() && export_rva) {
        read_exports(b, map, export_rva, image);
    }
    if (b.ok() && import_rva) {
        read_imports(b, map, import_rva, image);
    }
    // Data directory 9: thread-local storage.
    const uint32_t tls_rva = directory_count > 9 ? b.u32(directories + 72, "the data directories") : 0;
    if (b.ok() && tls_rva) {
        read_tls(b, map, tls_rva, image_base, image);
    }
    if (b.ok() && symbol_table && symbol_count) {
        read_symbols(b, symbol_table, symbol_count, sections, image);
        read_constructor_lists(b, map, image_base, image);
    }
    if (!b.ok()) {
        if (error) {
            *error = path + ": " + b.problem();
        }
        return std::nullopt;
    }
    return image;
}

}  // namespace objfile
