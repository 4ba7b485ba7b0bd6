#include "elf_file.h"

#include "elf_machine.h"
#include "file_reader.h"

#if __has_include(<elf.h>)
#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <map>

#define OBJFILE_READS_ELF 1
#endif

namespace objfile {

#if defined(OBJFILE_READS_ELF)
namespace {

// The structures of one ELF class, so that one parser reads both.
struct Elf32 {
    using Ehdr = Elf32_Ehdr;
    using Phdr = Elf32_Phdr;
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
    using Dyn = Elf32_Dyn;
    using Rel = Elf32_Rel;
    using Rela = Elf32_Rela;
    static uint64_t sym_index(uint64_t info) { return ELF32_R_SYM(info); }
    static constexpr unsigned word = 4;
};
struct Elf64 {
    using Ehdr = Elf64_Ehdr;
    using Phdr = Elf64_Phdr;
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
    using Dyn = Elf64_Dyn;
    using Rel = Elf64_Rel;
    using Rela = Elf64_Rela;
    static uint64_t sym_index(uint64_t info) { return ELF64_R_SYM(info); }
    static constexpr unsigned word = 8;
};

// A field of a structure at base, in the file's byte order.
#define FIELD(base, T, f) b.read((base) + offsetof(T, f), sizeof(T::f), #T)

// Guards against tables that claim more entries than any real file has.
constexpr uint64_t max_entries = 1u << 20;

struct Section {
    uint32_t name, type, link, info;
    uint64_t flags, addr, offset, size, entsize;
};

template <typename E>
std::vector<ElfSymbol> read_symbols(FileReader& b, const std::vector<Section>& sections, const Section& table) {
    std::vector<ElfSymbol> symbols;
    if (table.link >= sections.size() || table.entsize < sizeof(typename E::Sym)) {
        b.fail("a symbol table has no string table or a bad entry size");
        return symbols;
    }
    const uint64_t count = table.size / table.entsize;
    if (count > max_entries) {
        b.fail("a symbol table claims " + std::to_string(count) + " entries");
        return symbols;
    }
    const Section& strings = sections[table.link];
    for (uint64_t i = 1; i < count && b.ok(); ++i) {
        const uint64_t s = table.offset + i * table.entsize;
        using Sym = typename E::Sym;
        const uint64_t name = FIELD(s, Sym, st_name);
        const auto info = static_cast<unsigned char>(FIELD(s, Sym, st_info));
        const auto other = static_cast<unsigned char>(FIELD(s, Sym, st_other));
        ElfSymbol sym;
        sym.value = FIELD(s, Sym, st_value);
        const uint64_t section = FIELD(s, Sym, st_shndx);
        sym.defined = section != SHN_UNDEF;
        sym.absolute = section == SHN_ABS;
        const unsigned bind = ELF64_ST_BIND(info), type = ELF64_ST_TYPE(info);
        sym.global = bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE;
        sym.visible = ELF64_ST_VISIBILITY(other) == STV_DEFAULT || ELF64_ST_VISIBILITY(other) == STV_PROTECTED;
        sym.function = type == STT_FUNC || type == STT_GNU_IFUNC;
        sym.name = name < strings.size ? b.text(strings.offset + name, "a symbol's name") : std::string();
        symbols.push_back(std::move(sym));
    }
    return symbols;
}

// The names of the versions a file defines (.gnu.version_d), without the
// base entry that names the file itself.
std::vector<std::string> version_names(FileReader& b, const std::vector<Section>& sections, const Section& table) {
    std::vector<std::string> names;
    if (table.link >= sections.size()) {
        b.fail("a version definition table has no string table");
        return names;
    }
    const Section& strings = sections[table.link];
    uint64_t at = table.offset;
    // vd_version, vd_flags, vd_ndx, vd_cnt (16 bits each), vd_hash, vd_aux,
    // vd_next (32 bits each); then the first Verdaux: vda_name, vda_next.
    for (uint64_t i = 0; i < table.info && i < max_entries && b.ok(); ++i) {
        const uint16_t flags = b.u16(at + 2, "a version definition");
        const uint32_t aux = b.u32(at + 12, "a version definition");
        const uint32_t next = b.u32(at + 16, "a version definition");
        const uint32_t name = b.u32(at + aux, "a version definition's name");
        if (b.ok() && !(flags & VER_FLG_BASE) && name < strings.size) {
            names.push_back(b.text(strings.offset + name, "a version's name"));
        }
        if (next == 0) {
            break;
        }
        at += next;
    }
    return names;
}

// The symbol that names the function at target, from the full symbol
// table or, in a stripped file, the dynamic one; empty when none does.
// Thumb functions carry their mode in the address's low bit.
std::string function_at(uint64_t target, const std::vector<ElfSymbol>& symtab, const std::vector<ElfSymbol>& dynsym) {
    for (const std::vector<ElfSymbol>* table : {&symtab, &dynsym}) {
        for (const ElfSymbol& s : *table) {
            if (s.function && s.defined && (s.value & ~uint64_t{1}) == (target & ~uint64_t{1})) {
                return s.name;
            }
        }
    }
    return {};
}

// The entries of an array of function addresses (.init_array and its kin),
// each resolved through the relocation that fills it, when there is one:
// in a shared library the slot holds a relative relocation's addend, in an
// object file a relocation against the function's symbol.
template <typename E>
std::vector<ElfCall> read_calls(FileReader& b, const std::vector<Section>& sections, size_t index,
                                const std::vector<ElfSymbol>& symtab, uint16_t type) {
    const Section& array = sections[index];
    std::vector<ElfCall> calls;
    const uint64_t count = array.type == SHT_NOBITS ? 0 : array.size / E::word;
    if (count > max_entries) {
        b.fail("an array of start-up functions claims " + std::to_string(count) + " entries");
        return calls;
    }
    // Slot address (in an object file, its offset) -> what the relocation
    // puts there.
    // A RELA relocation replaces the slot; a REL one adds to what it holds.
    struct Fill {
        uint64_t value;
        bool replaces;
    };
    std::map<uint64_t, Fill> relocated;
    for (const Section& r : sections) {
        if ((r.type != SHT_RELA && r.type != SHT_REL) || (type == ET_REL && r.info != index)) {
            continue;
        }
        const bool rela = r.type == SHT_RELA;
        const uint64_t size = rela ? sizeof(typename E::Rela) : sizeof(typename E::Rel);
        const uint64_t n = r.size / size;
        if (n > max_entries) {
            b.fail("a relocation table claims " + std::to_string(n) + " entries");
            return calls;
        }
        std::vector<ElfSymbol> relocation_symbols;
        const std::vector<ElfSymbol>* against = &symtab;
        if (r.link != 0 && r.link < sections.size() && sections[r.link].type == SHT_DYNSYM) {
            relocation_symbols = read_symbols<E>(b, sections, sections[r.link]);
            against = &relocation_symbols;
        }
        for (uint64_t i = 0; i < n && b.ok(); ++i) {
            const uint64_t at = r.offset + i * size;
            using Rela = typename E::Rela;
            const uint64_t offset = FIELD(at, Rela, r_offset);
            const uint64_t sym = E::sym_index(FIELD(at, Rela, r_info));
            uint64_t value = rela ? FIELD(at, Rela, r_addend) : 0;
            if (sym != 0 && sym - 1 < against->size()) {
                value += (*against)[static_cast<size_t>(sym - 1)].value;
            }
            relocated[offset] = {value, rela};
        }
    }
    for (uint64_t i = 0; i < count && b.ok(); ++i) {
        const uint64_t slot = (type == ET_REL ? 0 : array.addr) + i * E::word;
        ElfCall call;
        call.target = b.read(array.offset + i * E::word, E::word, "an array of start-up functions");
        if (const auto r = relocated.find(slot); r != relocated.end()) {
            call.target = r->second.replaces ? r->second.value : call.target + r->second.value;
        }
        call.name = function_at(call.target, symtab, {});
        calls.push_back(std::move(call));
    }
    return calls;
}

// A loadable segment: where its bytes lie in memory and in the file.
struct Segment {
    uint64_t address, offset, size;  // size: bytes in the file
};

// The file offset of the n bytes at address, when a loadable segment holds
// them in the file; otherwise records why and returns 0.
uint64_t file_offset(FileReader& b, const std::vector<Segment>& loads, uint64_t address, uint64_t n, const char* what) {
    for (const Segment& s : loads) {
        if (address >= s.address && address - s.address <= s.size && s.size - (address - s.address) >= n) {
            return s.offset + (address - s.address);
        }
    }
    b.fail(std::string(what) + " lies outside the file's loadable segments");
    return 0;
}

// The dynamic segment's entries up to DT_NULL: the needed libraries' name
// offsets in order, every other tag by its value.
struct DynamicTags {
    std::vector<uint64_t> needed;
    std::map<uint64_t, uint64_t> tags;

    std::optional<uint64_t> tag(uint64_t t) const {
        const auto found = tags.find(t);
        return found == tags.end() ? std::nullopt : std::optional<uint64_t>(found->second);
    }
};

template <typename E>
DynamicTags dynamic_tags(FileReader& b, uint64_t offset, uint64_t size) {
    using Dyn = typename E::Dyn;
    DynamicTags d;
    for (uint64_t k = 0; k < size / sizeof(Dyn) && k < max_entries && b.ok(); ++k) {
        const uint64_t at = offset + k * sizeof(Dyn);
        const uint64_t tag = FIELD(at, Dyn, d_tag);
        const uint64_t value = FIELD(at, Dyn, d_un);
        if (tag == DT_NULL) {
            break;
        }
        if (tag == DT_NEEDED) {
            d.needed.push_back(value);
        } else {
            d.tags[tag] = value;
        }
    }
    return d;
}

// The needed libraries' names, from the dynamic string table.
void read_needed(FileReader& b, ElfFile& file, const std::vector<Segment>& loads, const DynamicTags& d) {
    if (d.needed.empty()) {
        return;
    }
    const auto strtab = d.tag(DT_STRTAB);
    if (!strtab) {
        b.fail("its dynamic segment names needed libraries but has no string table");
        return;
    }
    const uint64_t strings = file_offset(b, loads, *strtab, 1, "the dynamic string table");
    for (uint64_t name : d.needed) {
        file.needed.push_back(b.text(strings + name, "a needed library's name"));
    }
}

// Slot address -> what its relocation puts there.  A RELA relocation
// replaces the slot; a REL one adds to what it holds.  Relative
// relocations (and RELR, which holds only those) add the load address,
// so with the file seen at address 0 they leave the slot's own value.
struct Fill {
    uint64_t value;
    bool replaces;
};

template <typename E>
std::map<uint64_t, Fill> relocations(FileReader& b, const ElfFile& file, const std::vector<Segment>& loads,
                                     const DynamicTags& d) {
    std::map<uint64_t, Fill> relocated;
    for (const bool rela : {true, false}) {
        const auto at = d.tag(rela ? DT_RELA : DT_REL);
        const auto bytes = d.tag(rela ? DT_RELASZ : DT_RELSZ);
        if (!at || !bytes || !*bytes) {
            continue;
        }
        const uint64_t entry = rela ? sizeof(typename E::Rela) : sizeof(typename E::Rel);
        const uint64_t n = *bytes / entry;
        if (n > max_entries) {
            b.fail("a relocation table claims " + std::to_string(n) + " entries");
            return relocated;
        }
        const uint64_t table = file_offset(b, loads, *at, n * entry, "a relocation table");
        for (uint64_t i = 0; i < n && b.ok(); ++i) {
            const uint64_t r = table + i * entry;
            using Rela = typename E::Rela;
            const uint64_t slot = FIELD(r, Rela, r_offset);
            const uint64_t sym = E::sym_index(FIELD(r, Rela, r_info));
            uint64_t value = rela ? FIELD(r, Rela, r_addend) : 0;
            if (sym != 0 && sym - 1 < file.dynamic_symbols.size()) {
                value += file.dynamic_symbols[static_cast<size_t>(sym - 1)].value;
            }
            relocated[slot] = {value, rela};
        }
    }
    return relocated;
}

// One array of start-up functions (DT_INIT_ARRAY and its kin), each slot
// as its relocation leaves it.
template <typename E>
std::vector<ElfCall> start_up_array(FileReader& b, const ElfFile& file, const std::vector<Segment>& loads,
                                    const DynamicTags& d, const std::map<uint64_t, Fill>& relocated,
                                    uint64_t address_tag, uint64_t size_tag) {
    std::vector<ElfCall> calls;
    const auto at = d.tag(address_tag);
    const uint64_t count = at ? d.tag(size_tag).value_or(0) / E::word : 0;
    if (count > max_entries) {
        b.fail("an array of start-up functions claims " + std::to_string(count) + " entries");
        return calls;
    }
    const uint64_t start = count ? file_offset(b, loads, *at, count * E::word, "an array of start-up functions") : 0;
    for (uint64_t i = 0; i < count && b.ok(); ++i) {
        ElfCall call;
        call.target = b.read(start + i * E::word, E::word, "an array of start-up functions");
        if (const auto r = relocated.find(*at + i * E::word); r != relocated.end()) {
            call.target = r->second.replaces ? r->second.value : call.target + r->second.value;
        }
        call.name = function_at(call.target, file.symbols, file.dynamic_symbols);
        calls.push_back(std::move(call));
    }
    return calls;
}

// DT_INIT or DT_FINI: the start-up files put their _init and _fini at the
// start of .init and .fini; anything else (-Wl,-init=f) is the library's
// own.
std::optional<ElfCall> single_call(const ElfFile& file, const std::vector<Section>& sections, const DynamicTags& d,
                                   uint64_t t, const char* startup_name, const char* startup_section, bool* startup) {
    const auto at = d.tag(t);
    if (!at) {
        return std::nullopt;
    }
    ElfCall call{*at, function_at(*at, file.symbols, file.dynamic_symbols)};
    *startup = call.name == startup_name;
    for (size_t i = 0; i < sections.size() && !*startup; ++i) {
        *startup = file.section_names[i] == startup_section && sections[i].addr == *at;
    }
    return call;
}

// What the loader reads from the dynamic segment: the libraries needed,
// the functions run at load and unload, and the relocations that fill the
// arrays of them.  A linked file's sections are for tools; the loader
// never looks at them, so neither is a name or an array outside the
// dynamic segment's reach taken into account here.
template <typename E>
void read_dynamic(FileReader& b, ElfFile& file, const std::vector<Section>& sections, const std::vector<Segment>& loads,
                  uint64_t offset, uint64_t size) {
    const DynamicTags d = dynamic_tags<E>(b, offset, size);
    read_needed(b, file, loads, d);
    if (!b.ok()) {
        return;
    }
    const std::map<uint64_t, Fill> relocated = relocations<E>(b, file, loads, d);
    if (!b.ok()) {
        return;
    }
    file.init_calls = start_up_array<E>(b, file, loads, d, relocated, DT_INIT_ARRAY, DT_INIT_ARRAYSZ);
    file.fini_calls = start_up_array<E>(b, file, loads, d, relocated, DT_FINI_ARRAY, DT_FINI_ARRAYSZ);
    file.preinit_calls = start_up_array<E>(b, file, loads, d, relocated, DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ);
    file.init_function = single_call(file, sections, d, DT_INIT, "_init", ".init", &file.init_function_is_startup);
    file.fini_function = single_call(file, sections, d, DT_FINI, "_fini", ".fini", &file.fini_function_is_startup);
}

// The program headers: the loadable segments and the dynamic one, and
// what the file says of thread-local storage and its stack.
struct Segments {
    std::vector<Segment> loads;
    std::optional<Segment> dynamic;
};

template <typename E>
Segments read_segments(FileReader& b, ElfFile& file, uint64_t phoff, uint64_t phentsize, uint64_t phnum) {
    using Phdr = typename E::Phdr;
    Segments segments;
    for (uint64_t i = 0; i < phnum && b.ok(); ++i) {
        const uint64_t p = phoff + i * phentsize;
        const uint64_t type = FIELD(p, Phdr, p_type);
        if (type == PT_LOAD || type == PT_DYNAMIC) {
            const Segment segment{FIELD(p, Phdr, p_vaddr), FIELD(p, Phdr, p_offset), FIELD(p, Phdr, p_filesz)};
            if (type == PT_LOAD) {
                segments.loads.push_back(segment);
            } else {
                segments.dynamic = segment;
            }
        } else if (type == PT_TLS) {
            file.has_tls = true;
        } else if (type == PT_GNU_STACK) {
            file.has_stack_header = true;
            file.executable_stack = (FIELD(p, Phdr, p_flags) & PF_X) != 0;
        }
    }
    return segments;
}

// The section headers, and each section's name into file.section_names.
template <typename E>
std::vector<Section> read_sections(FileReader& b, ElfFile& file, uint64_t shoff, uint64_t shentsize, uint64_t shnum,
                                   uint64_t shstrndx) {
    using Shdr = typename E::Shdr;
    std::vector<Section> sections;
    for (uint64_t i = 0; i < shnum && b.ok(); ++i) {
        const uint64_t s = shoff + i * shentsize;
        sections.push_back(
            {static_cast<uint32_t>(FIELD(s, Shdr, sh_name)), static_cast<uint32_t>(FIELD(s, Shdr, sh_type)),
             static_cast<uint32_t>(FIELD(s, Shdr, sh_link)), static_cast<uint32_t>(FIELD(s, Shdr, sh_info)),
             FIELD(s, Shdr, sh_flags), FIELD(s, Shdr, sh_addr), FIELD(s, Shdr, sh_offset), FIELD(s, Shdr, sh_size),
             FIELD(s, Shdr, sh_entsize)});
    }
    if (!b.ok()) {
        return sections;
    }
    if (!sections.empty() && shstrndx >= sections.size()) {
        b.fail("its section name table index is out of range");
        return sections;
    }
    for (const Section& s : sections) {
        file.section_names.push_back(
            b.text(sections[static_cast<size_t>(shstrndx)].offset + s.name, "a section's name"));
    }
    return sections;
}

// The symbol tables and the version definitions from the sections, and,
// for a file not read through its dynamic segment, the needed libraries
// from its dynamic section.
template <typename E>
void read_section_symbols(FileReader& b, ElfFile& file, const std::vector<Section>& sections, bool through_segment) {
    std::vector<std::string> versions;
    for (size_t i = 0; i < sections.size() && b.ok(); ++i) {
        const Section& s = sections[i];
        if (s.type == SHT_DYNSYM) {
            file.dynamic_symbols = read_symbols<E>(b, sections, s);
        } else if (s.type == SHT_SYMTAB) {
            file.symbols = read_symbols<E>(b, sections, s);
        } else if (s.type == SHT_GNU_verdef) {
            versions = version_names(b, sections, s);
        } else if (s.type == SHT_DYNAMIC && s.link < sections.size() && !through_segment) {
            using Dyn = typename E::Dyn;
            for (uint64_t k = 0; k < s.size / sizeof(Dyn) && k < max_entries && b.ok(); ++k) {
                const uint64_t d = s.offset + k * sizeof(Dyn);
                const uint64_t tag = FIELD(d, Dyn, d_tag);
                if (tag == DT_NULL) {
                    break;
                }
                if (tag == DT_NEEDED) {
                    file.needed.push_back(
                        b.text(sections[s.link].offset + FIELD(d, Dyn, d_un), "a needed library's name"));
                }
            }
        }
    }
    for (ElfSymbol& sym : file.dynamic_symbols) {
        sym.version_definition =
            sym.absolute && std::find(versions.begin(), versions.end(), sym.name) != versions.end();
    }
}

// What the sections say of start-up code and thread-local storage: the
// arrays of start-up functions (unless the dynamic segment gave them),
// the old .ctors and .dtors, TLS sections.
template <typename E>
void read_section_start_up(FileReader& b, ElfFile& file, const std::vector<Section>& sections, bool through_segment) {
    for (size_t i = 0; i < sections.size() && b.ok(); ++i) {
        const std::string& name = file.section_names[i];
        if (through_segment && (sections[i].type == SHT_INIT_ARRAY || sections[i].type == SHT_FINI_ARRAY ||
                                sections[i].type == SHT_PREINIT_ARRAY)) {
            continue;  // read from the dynamic segment
        }
        if (sections[i].type == SHT_INIT_ARRAY) {
            file.init_calls = read_calls<E>(b, sections, i, file.symbols, file.type);
        } else if (sections[i].type == SHT_FINI_ARRAY) {
            file.fini_calls = read_calls<E>(b, sections, i, file.symbols, file.type);
        } else if (sections[i].type == SHT_PREINIT_ARRAY) {
            file.preinit_calls = read_calls<E>(b, sections, i, file.symbols, file.type);
        } else if (name == ".ctors" || name == ".dtors") {
            // A -1 marker first and a 0 marker last in a linked file, and
            // any number of entries in an object file.
            const uint64_t words = sections[i].size / E::word;
            file.ctors_entries += file.type == ET_REL ? words : (words > 2 ? words - 2 : 0);
        } else if (name == ".tdata" || name == ".tbss" || (sections[i].flags & SHF_TLS)) {
            file.has_tls = true;
        }
    }
}

template <typename E>
void parse(FileReader& b, ElfFile& file) {
    using Ehdr = typename E::Ehdr;
    file.type = static_cast<uint16_t>(FIELD(0, Ehdr, e_type));
    file.machine = static_cast<uint16_t>(FIELD(0, Ehdr, e_machine));
    const uint64_t phoff = FIELD(0, Ehdr, e_phoff), shoff = FIELD(0, Ehdr, e_shoff);
    const uint64_t phentsize = FIELD(0, Ehdr, e_phentsize), phnum = FIELD(0, Ehdr, e_phnum);
    const uint64_t shentsize = FIELD(0, Ehdr, e_shentsize), shnum = FIELD(0, Ehdr, e_shnum);
    const uint64_t shstrndx = FIELD(0, Ehdr, e_shstrndx);
    if (!b.ok()) {
        return;
    }
    if ((phnum && phentsize < sizeof(typename E::Phdr)) || (shnum && shentsize < sizeof(typename E::Shdr))) {
        b.fail("its header gives too small a size for program or section headers");
        return;
    }
    const Segments segments = read_segments<E>(b, file, phoff, phentsize, phnum);
    const std::vector<Section> sections = read_sections<E>(b, file, shoff, shentsize, shnum, shstrndx);
    if (!b.ok()) {
        return;
    }
    // A linked file is read as the loader reads it, through its dynamic
    // segment; an object file has none, and its sections say it all.
    const bool through_segment = segments.dynamic && file.type != ET_REL;
    read_section_symbols<E>(b, file, sections, through_segment);
    if (through_segment && b.ok()) {
        read_dynamic<E>(b, file, sections, segments.loads, segments.dynamic->offset, segments.dynamic->size);
    }
    read_section_start_up<E>(b, file, sections, through_segment);
}

#undef FIELD

}  // namespace

#else
// A system without <elf.h> (Windows) has no ELF plug-ins to load either.
std::optional<ElfFile> read_elf_file(const std::string& path, std::string* error) {
    if (error) {
        *error = path + ": ELF files are not read on this platform";
    }
    return std::nullopt;
}
#endif

bool looks_like_elf(const std::string& path) {
    std::optional<FileReader> start = FileReader::open_start(path, 4, nullptr);
    return start && has_elf_magic(start->bytes().data(), start->bytes().size());
}

#if defined(OBJFILE_READS_ELF)
std::optional<ElfFile> read_elf_file(const std::string& path, std::string* error) {
    std::optional<FileReader> bytes = FileReader::open(path, error);
    if (!bytes) {
        return std::nullopt;
    }
    FileReader& b = *bytes;
    ElfFile file;
    std::string magic;
    for (uint64_t i = 0; i < SELFMAG; ++i) {
        magic += static_cast<char>(b.u8(i, "the ELF header"));
    }
    const uint8_t elf_class = b.u8(EI_CLASS, "the ELF header"), data = b.u8(EI_DATA, "the ELF header");
    if (!b.ok() || magic != ELFMAG) {
        b.fail(
            "it does not start with \"\\x7f"
            "ELF\": not an ELF file");
    } else if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB)) {
        b.fail("its ELF class or byte order is unknown");
    } else {
        b.set_big_endian(data == ELFDATA2MSB);
        file.is_64 = elf_class == ELFCLASS64;
        if (file.is_64) {
            parse<Elf64>(b, file);
        } else {
            parse<Elf32>(b, file);
        }
    }
    if (!b.ok()) {
        if (error) {
            *error = path + ": " + b.problem();
        }
        return std::nullopt;
    }
    return file;
}

#endif

}  // namespace objfile
