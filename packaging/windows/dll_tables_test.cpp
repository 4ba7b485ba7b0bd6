// The cross-built plug-in DLLs as the Windows loader sees them, for both
// architectures: each is a DLL for its machine and keeps every binary rule
// that plughost check holds a plug-in to (its exact names, undecorated, no
// DLL beyond the system's, nothing run at load, no TLS, NX-compatible);
// plughost.exe imports from Windows system DLLs only, so that the zips
// need no MinGW runtime DLL beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "contract/binary_checks.h"
#include "objfile/pe_file.h"

namespace {

using objfile::pe_machine_amd64;
using objfile::pe_machine_i386;

struct Dll {
    const char* label;
    std::string path;
    uint16_t machine;
    contract::PluginKind kind;
};

void PrintTo(const Dll& dll, std::ostream* out) { *out << dll.label; }

const Dll dlls[] = {
    {"x64_pagewarden", WINDOWS_X64_PLUGIN_DIR "/pagewarden.dll", pe_machine_amd64, contract::PluginKind::Mmu},
    {"x64_glyphblit", WINDOWS_X64_PLUGIN_DIR "/glyphblit.dll", pe_machine_amd64, contract::PluginKind::Glyph},
    {"x86_pagewarden", WINDOWS_X86_PLUGIN_DIR "/pagewarden.dll", pe_machine_i386, contract::PluginKind::Mmu},
    {"x86_glyphblit", WINDOWS_X86_PLUGIN_DIR "/glyphblit.dll", pe_machine_i386, contract::PluginKind::Glyph},
};

class DllTables : public ::testing::TestWithParam<Dll> {};

TEST_P(DllTables, IsADllForItsArchitecture) {
    std::string error;
    const auto image = objfile::read_pe_file(GetParam().path, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_TRUE(image->is_dll) << GetParam().path << " is not marked as a DLL";
    EXPECT_EQ(image->machine, GetParam().machine) << GetParam().path;
    EXPECT_EQ(image->is_pe32_plus, GetParam().machine == pe_machine_amd64) << GetParam().path;
    EXPECT_FALSE(image->imported_dlls.empty()) << GetParam().path << ": no import table read";
}

TEST_P(DllTables, KeepsEveryBinaryRule) {
    for (const contract::BinaryCheck& check : contract::binary_checks()) {
        // Allocation is counted where the DLLs run, under Wine.
        if (check.name == "no-allocation") {
            continue;
        }
        const contract::CheckResult outcome = contract::run_check(check, GetParam().path, GetParam().kind);
        EXPECT_TRUE(outcome.kept()) << check.name << ": " << GetParam().path << " " << contract::report_text(outcome);
    }
}

std::string dll_name(const ::testing::TestParamInfo<Dll>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Plugins, DllTables, ::testing::ValuesIn(dlls), dll_name);

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What every Windows installation has: the kernel, its system DLLs and the
// C runtime, in either of its forms (msvcrt, or the UCRT through its API
// sets).
bool is_system_dll(const std::string& name) {
    const std::string n = lower(name);
    return n == "kernel32.dll" || n == "msvcrt.dll" || n == "ucrtbase.dll" || n.rfind("api-ms-win-", 0) == 0;
}

// plughost.exe ships in the zips beside the DLLs and must run from there
// alone: the C++ runtime, winpthreads and zlib are inside it.
struct Program {
    const char* label;
    std::string path;
    uint16_t machine;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.label; }

const Program programs[] = {
    {"x64_plughost", WINDOWS_X64_PROGRAM_DIR "/plughost.exe", pe_machine_amd64},
    {"x86_plughost", WINDOWS_X86_PROGRAM_DIR "/plughost.exe", pe_machine_i386},
};

class ProgramTables : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramTables, ImportsOnlyWindowsSystemDlls) {
    std::string error;
    const auto image = objfile::read_pe_file(GetParam().path, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_FALSE(image->is_dll);
    EXPECT_EQ(image->machine, GetParam().machine) << GetParam().path;
    EXPECT_FALSE(image->imported_dlls.empty()) << GetParam().path << ": no import table read";
    for (const std::string& dll : image->imported_dlls) {
        // plughost check also hashes libraries and makes its secrets with
        // bcrypt.dll, and gives its children restricted tokens with
        // advapi32.dll, both part of every Windows since Vista.
        EXPECT_TRUE(is_system_dll(dll) || lower(dll) == "bcrypt.dll" || lower(dll) == "advapi32.dll")
            << GetParam().path << " imports " << dll << ", which would have to ship beside it";
    }
}

std::string program_name(const ::testing::TestParamInfo<Program>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTables, ::testing::ValuesIn(programs), program_name);

}  // namespace
