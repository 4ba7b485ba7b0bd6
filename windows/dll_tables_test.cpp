// The cross-built plug-in DLLs as the Windows loader sees them, for both
// architectures: exactly their exports under plain names (no stdcall
// "@n" suffix, no leading underscore, nothing by ordinal only), and
// imports from Windows system DLLs only, so no MinGW runtime DLL has to
// ship beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "testkit/pe_image.h"

namespace {

struct Dll {
    const char* label;
    std::string path;
    uint16_t machine;
    std::vector<std::string> exports;  // sorted
};

void PrintTo(const Dll& dll, std::ostream* out) { *out << dll.label; }

const std::vector<std::string> mmu_exports{"eZ80cpummuki", "eZ80cpummuki_init"};
const std::vector<std::string> glyph_exports{"glyphblit"};

const Dll dlls[] = {
    {"x64_pagewarden", WINDOWS_X64_PLUGIN_DIR "/pagewarden.dll", testkit::pe_machine_amd64, mmu_exports},
    {"x64_glyphblit", WINDOWS_X64_PLUGIN_DIR "/glyphblit.dll", testkit::pe_machine_amd64, glyph_exports},
    {"x86_pagewarden", WINDOWS_X86_PLUGIN_DIR "/pagewarden.dll", testkit::pe_machine_i386, mmu_exports},
    {"x86_glyphblit", WINDOWS_X86_PLUGIN_DIR "/glyphblit.dll", testkit::pe_machine_i386, glyph_exports},
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What every Windows installation has: the kernel and the C runtime, in
// either of its forms (msvcrt, or the UCRT through its API sets).
bool is_system_dll(const std::string& name) {
    const std::string n = lower(name);
    return n == "kernel32.dll" || n == "msvcrt.dll" || n == "ucrtbase.dll" || n.rfind("api-ms-win-", 0) == 0;
}

class DllTables : public ::testing::TestWithParam<Dll> {
protected:
    void SetUp() override {
        std::string error;
        auto image = testkit::read_pe_image(GetParam().path, &error);
        ASSERT_TRUE(image) << error;
        image_ = std::move(*image);
    }
    testkit::PeImage image_;
};

TEST_P(DllTables, IsADllForItsArchitecture) {
    EXPECT_TRUE(image_.is_dll) << GetParam().path << " is not marked as a DLL";
    EXPECT_EQ(image_.machine, GetParam().machine) << GetParam().path;
    EXPECT_EQ(image_.is_pe32_plus, GetParam().machine == testkit::pe_machine_amd64) << GetParam().path;
}

TEST_P(DllTables, ExportsExactlyItsNamesUndecorated) {
    for (const std::string& name : image_.exported_names) {
        EXPECT_TRUE(name.find('@') == std::string::npos && name[0] != '_' && name[0] != '?')
            << GetParam().path << " exports the decorated name " << name;
    }
    std::vector<std::string> names = image_.exported_names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().exports) << GetParam().path;
    EXPECT_TRUE(image_.ordinal_only_exports.empty())
        << GetParam().path << " exports " << image_.ordinal_only_exports.size() << " function(s) by ordinal only";
}

TEST_P(DllTables, ImportsOnlyWindowsSystemDlls) {
    EXPECT_FALSE(image_.imported_dlls.empty()) << GetParam().path << ": no import table read";
    for (const std::string& dll : image_.imported_dlls) {
        EXPECT_TRUE(is_system_dll(dll)) << GetParam().path << " imports " << dll
                                        << ", which would have to ship beside it";
    }
}

TEST_P(DllTables, TakesNothingFromTheCxxRuntime) {
    // libstdc++ is never linked; its names would show as mangled imports.
    for (const auto& [dll, functions] : image_.imported_functions) {
        for (const std::string& f : functions) {
            EXPECT_NE(f.rfind("_Z", 0), 0u) << GetParam().path << " imports " << f << " from " << dll;
            EXPECT_NE(f.rfind("__cxa_", 0), 0u) << GetParam().path << " imports " << f << " from " << dll;
        }
    }
}

std::string dll_name(const ::testing::TestParamInfo<Dll>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Plugins, DllTables, ::testing::ValuesIn(dlls), dll_name);

// plughost.exe ships in the zips beside the DLLs and must run from there
// alone: the C++ runtime, winpthreads and zlib are inside it.
struct Program {
    const char* label;
    std::string path;
    uint16_t machine;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.label; }

const Program programs[] = {
    {"x64_plughost", WINDOWS_X64_PROGRAM_DIR "/plughost.exe", testkit::pe_machine_amd64},
    {"x86_plughost", WINDOWS_X86_PROGRAM_DIR "/plughost.exe", testkit::pe_machine_i386},
};

class ProgramTables : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramTables, ImportsOnlyWindowsSystemDlls) {
    std::string error;
    const auto image = testkit::read_pe_image(GetParam().path, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_FALSE(image->is_dll);
    EXPECT_EQ(image->machine, GetParam().machine) << GetParam().path;
    EXPECT_FALSE(image->imported_dlls.empty()) << GetParam().path << ": no import table read";
    for (const std::string& dll : image->imported_dlls) {
        EXPECT_TRUE(is_system_dll(dll)) << GetParam().path << " imports " << dll
                                        << ", which would have to ship beside it";
    }
}

std::string program_name(const ::testing::TestParamInfo<Program>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTables, ::testing::ValuesIn(programs), program_name);

}  // namespace
