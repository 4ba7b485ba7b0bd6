// The ELF reader sees a built plug-in as the loader does, and refuses what
// is not a whole ELF file, saying why, rather than handing the binary
// checks empty tables that would pass them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/elf_file.h"
#include "objfile/elf_machine.h"
#include "objfile/file_reader.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> exported(const objfile::ElfFile& file) {
    std::vector<std::string> names;
    for (const objfile::ElfSymbol& s : file.dynamic_symbols) {
        if (s.defined && s.global && s.visible) {
            names.push_back(s.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ElfReader, SeesThePluginAsTheLoaderDoes) {
    std::string error;
    const auto file = objfile::read_elf_file(PAGEWARDEN_PATH, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(exported(*file), (std::vector<std::string>{"eZ80cpummuki", "eZ80cpummuki_init"}));
    EXPECT_TRUE(file->has_stack_header);
    EXPECT_FALSE(file->executable_stack);
    EXPECT_FALSE(file->has_tls);
    // The start-up files' own entries, named from the symbol table; a
    // sanitized build adds the sanitizer's module constructors.
    const auto names = [](const std::vector<objfile::ElfCall>& calls) {
        std::vector<std::string> n;
        for (const objfile::ElfCall& c : calls) {
            n.push_back(c.name);
        }
        return n;
    };
#if defined(EZ80_SANITIZE)
    const std::vector<std::string> init = names(file->init_calls);
    EXPECT_NE(std::find(init.begin(), init.end(), "frame_dummy"), init.end());
#else
    EXPECT_EQ(names(file->init_calls), std::vector<std::string>{"frame_dummy"});
    EXPECT_EQ(names(file->fini_calls), std::vector<std::string>{"__do_global_dtors_aux"});
#endif
}

// The loader reads a linked file through its dynamic segment and never
// looks at its section headers: without them the file still needs what it
// needed and runs what it ran at load and unload.
TEST(ElfReader, ReadsWhatTheLoaderRunsFromTheDynamicSegment) {
    std::ifstream in(PAGEWARDEN_PATH, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
    std::string error;
    const auto whole = objfile::read_elf_file(PAGEWARDEN_PATH, &error);
    ASSERT_TRUE(whole) << error;
    ASSERT_FALSE(whole->init_calls.empty());
    // The file is of this machine's class and byte order: clear the
    // section header table's offset, count and name index in place.
    const auto clear = [&](size_t offset, size_t size) { std::fill_n(bytes.begin() + ptrdiff_t(offset), size, 0); };
    if (bytes[EI_CLASS] == ELFCLASS64) {
        clear(offsetof(Elf64_Ehdr, e_shoff), sizeof(Elf64_Off));
        clear(offsetof(Elf64_Ehdr, e_shnum), 2 * sizeof(Elf64_Half));  // e_shnum, e_shstrndx
    } else {
        clear(offsetof(Elf32_Ehdr, e_shoff), sizeof(Elf32_Off));
        clear(offsetof(Elf32_Ehdr, e_shnum), 2 * sizeof(Elf32_Half));
    }
    const fs::path scratch = fs::temp_directory_path() / ("elf-sectionless-" + std::to_string(::getpid()) + ".so");
    std::ofstream(scratch, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto bare = objfile::read_elf_file(scratch.string(), &error);
    fs::remove(scratch);
    ASSERT_TRUE(bare) << error;
    EXPECT_TRUE(bare->section_names.empty());
    EXPECT_EQ(bare->needed, whole->needed);
    const auto targets = [](const std::vector<objfile::ElfCall>& calls) {
        std::vector<uint64_t> t;
        for (const objfile::ElfCall& c : calls) {
            t.push_back(c.target);
        }
        return t;
    };
    EXPECT_EQ(targets(bare->init_calls), targets(whole->init_calls));
    EXPECT_EQ(targets(bare->fini_calls), targets(whole->fini_calls));
    ASSERT_TRUE(whole->init_function && bare->init_function);
    EXPECT_EQ(bare->init_function->target, whole->init_function->target);
    EXPECT_TRUE(whole->init_function_is_startup);
}

TEST(ElfReader, RefusesWhatIsNotAnElfFile) {
    std::string error;
    EXPECT_FALSE(objfile::read_elf_file("/nonexistent/libpagewarden.so", &error));
    EXPECT_NE(error.find("/nonexistent/libpagewarden.so: cannot be opened: No such file"), std::string::npos) << error;
    EXPECT_FALSE(objfile::read_elf_file(NOT_AN_ELF_FILE, &error));
    EXPECT_NE(error.find("not an ELF file"), std::string::npos) << error;
}

TEST(ElfReader, RefusesEveryTruncationOfARealLibrary) {
    std::ifstream in(PAGEWARDEN_PATH, std::ios::binary);
    const std::vector<char> whole{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(whole.size(), 4096u);
    const fs::path scratch = fs::temp_directory_path() / ("elf-reader-" + std::to_string(::getpid()) + ".so");
    std::string error;
    std::vector<std::string> full;
    {
        const auto file = objfile::read_elf_file(PAGEWARDEN_PATH, &error);
        ASSERT_TRUE(file) << error;
        full = exported(*file);
    }
    // Cuts through the header, the program headers, the tables and the
    // section headers at the end.
    for (size_t size = 0; size < whole.size(); size += size < 1024 ? 7 : 509) {
        std::ofstream(scratch, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(size));
        const auto file = objfile::read_elf_file(scratch.string(), &error);
        if (file) {
            EXPECT_EQ(exported(*file), full) << "cut at " << size;
        } else {
            EXPECT_NE(error.find(scratch.string()), std::string::npos) << "cut at " << size << ": " << error;
        }
    }
    fs::remove(scratch);
}

// The machine in a header's first bytes, in either byte order, and this
// build's own: the project's plug-in, built beside this test, is for the
// machine the test runs on, on every cross build as natively.
TEST(ElfMachine, IsReadInEitherByteOrderAndTheHostsOwnMatchesItsPlugin) {
    struct Case {
        std::vector<unsigned char> start;
        const char* name;  // nullptr: not an ELF identity
    };
    const auto header = [](unsigned char elf_class, unsigned char data, unsigned char m18, unsigned char m19) {
        std::vector<unsigned char> h(objfile::kElfMachineBytes);
        const unsigned char ident[] = {0x7f, 'E', 'L', 'F', elf_class, data, 1};
        std::copy(std::begin(ident), std::end(ident), h.begin());
        h[18] = m18;
        h[19] = m19;
        return h;
    };
    std::vector<unsigned char> short_header = header(2, 1, 62, 0);
    short_header.pop_back();
    const Case cases[] = {
        {header(2, 1, 183, 0), "AArch64"},
        {header(2, 2, 0, 183), "AArch64, big-endian"},
        {header(2, 2, 0, 22), "s390x"},
        {header(1, 1, 3, 0), "i386"},
        {header(2, 1, 62, 0), "x86-64"},
        {header(2, 1, 243, 0), "RISC-V 64-bit"},
        {header(1, 1, 40, 0), "32-bit ARM"},
        {header(2, 1, 0x34, 0x12), "machine 4660 (64-bit, little-endian)"},
        {header(3, 1, 62, 0), nullptr},  // no such class
        {short_header, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<objfile::ElfMachine> m = objfile::elf_machine(c.start.data(), c.start.size());
        if (!c.name) {
            EXPECT_FALSE(m) << objfile::machine_name(*m);
            continue;
        }
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(objfile::machine_name(*m), c.name);
    }

    std::string error;
    std::optional<objfile::FileReader> start =
        objfile::FileReader::open_start(PAGEWARDEN_PATH, objfile::kElfMachineBytes, &error);
    ASSERT_TRUE(start) << error;
    const std::optional<objfile::ElfMachine> plugin =
        objfile::elf_machine(start->bytes().data(), start->bytes().size());
    const std::optional<objfile::ElfMachine> host = objfile::host_elf_machine();
    ASSERT_TRUE(plugin && host);
    EXPECT_EQ(*plugin, *host) << objfile::machine_name(*plugin) << " beside " << objfile::machine_name(*host);
}

// What is not a regular file is refused by its kind, without blocking.
TEST(FileReader, RefusesWhatIsNotARegularFile) {
    std::string error;
    EXPECT_FALSE(objfile::FileReader::open("/dev/zero", &error));
    EXPECT_EQ(error, "/dev/zero: is a character device, not a regular file");
    const fs::path fifo = fs::temp_directory_path() / ("objfile-test-fifo-" + std::to_string(getpid()));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(objfile::FileReader::open(fifo.string(), &error));
    EXPECT_EQ(error, fifo.string() + ": is a FIFO, not a regular file");
    EXPECT_FALSE(objfile::looks_like_elf(fifo.string()));
    fs::remove(fifo);
}

}  // namespace
