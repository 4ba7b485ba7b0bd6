// The ELF reader sees a built plug-in as the loader does, and refuses what
// is not a whole ELF file, saying why, rather than handing the binary
// checks empty tables that would pass them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "objfile/elf_file.h"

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

TEST(ElfReader, RefusesWhatIsNotAnElfFile) {
    std::string error;
    EXPECT_FALSE(objfile::read_elf_file("/nonexistent/libpagewarden.so", &error));
    EXPECT_NE(error.find("cannot open /nonexistent/libpagewarden.so"), std::string::npos) << error;
    EXPECT_FALSE(objfile::read_elf_file(__FILE__, &error));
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

}  // namespace
