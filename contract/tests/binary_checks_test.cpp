// Each hand-built plug-in breaks one binary rule: its own check fails with
// a message naming what is wrong, and every other check passes it.  The
// allocation watch counts what a plug-in allocates inside its calls, and
// nothing the host allocates in its callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "contract/allocation_watch.h"
#include "contract/binary_checks.h"
#include "contract/plugin_exports.h"
#include "hostkit/hex_text.h"

namespace {

namespace fs = std::filesystem;

struct BrokenPlugin {
    const char* label;
    const char* path;
    std::string_view check;                   // the check it fails
    std::string message;                      // what that check says, in part
    std::vector<std::string_view> also = {};  // checks that must fail with it
};

void PrintTo(const BrokenPlugin& p, std::ostream* out) { *out << p.label; }

#if defined(_WIN32) && defined(__i386__)
const std::string decorated_finding =
    "exports 'glyphblit' as 'glyphblit@32', decorated with a calling-convention suffix";
#else
const std::string decorated_finding = "exports 'glyphblit' as '_Z9glyphblitPhPKhiiiiii', decorated with C++ mangling";
#endif
#if defined(_WIN32)
const std::string needed_library = "needs USER32.dll";
const std::string tls_finding = "has thread-local storage (a TLS template of";
const std::string stack_finding = "is not marked NX-compatible";
const std::string init_finding = "runs 'build_colour_mask' at load";
#else
const std::string needed_library = "needs libstdc++.so.6";
const std::string tls_finding = "has thread-local storage (a PT_TLS segment)";
const std::string stack_finding = "asks for an executable stack";
const std::string init_finding = "runs 'build_colour_mask' at load (.init_array)";
#endif

const BrokenPlugin broken[] = {
    // Without its plain name it cannot keep the exports rule either, nor
    // be loaded to count what it allocates.
    {"decorated", BINARY_DECORATED, "binary-plain-names", decorated_finding, {"binary-exports", "no-allocation"}},
    {"allocates", BINARY_ALLOCATES, "no-allocation", "called malloc 5 times and free 5 times during its calls"},
    {"extra_export", BINARY_EXTRA_EXPORT, "binary-exports", "exports 'helper' beyond the ABI"},
    {"needs_library", BINARY_NEEDS_LIBRARY, "binary-needs-c-only", needed_library},
    {"static_init", BINARY_STATIC_INIT, "binary-no-static-init", init_finding},
    {"thread_local", BINARY_THREAD_LOCAL, "binary-no-tls", tls_finding},
    {"exec_stack", BINARY_EXEC_STACK, "binary-no-exec-stack", stack_finding},
#if !defined(_WIN32)
    // Neither a constructor nor an .init_array entry: the loader finds it
    // in the dynamic segment.
    {"init_function", BINARY_INIT_FUNCTION, "binary-no-static-init", "runs 'build_colour_mask' at load (DT_INIT)"},
#endif
};

class BrokenBinary : public ::testing::TestWithParam<BrokenPlugin> {};

TEST_P(BrokenBinary, FailsItsOwnCheckAndPassesTheRest) {
    const BrokenPlugin& p = GetParam();
    std::string own_not_checked;
    for (const contract::BinaryCheck& check : contract::binary_checks()) {
        const contract::CheckResult outcome = contract::run_check(check, p.path, contract::PluginKind::Glyph);
        const std::string finding = contract::report_text(outcome);
        if (contract::not_checked(outcome)) {
            // A sanitized build's library: said so, not judged.
            own_not_checked = check.name == p.check ? finding : own_not_checked;
            continue;
        }
        if (check.name == p.check) {
            EXPECT_NE(finding.find(p.message), std::string::npos)
                << check.name << " on " << p.path << " said: \"" << finding << "\"";
        } else if (std::find(p.also.begin(), p.also.end(), check.name) != p.also.end()) {
            EXPECT_NE(finding, "") << check.name << " on " << p.path;
        } else {
            EXPECT_EQ(finding, "") << check.name << " on " << p.path;
        }
    }
    if (!own_not_checked.empty()) {
        GTEST_SKIP() << p.check << ": " << own_not_checked;
    }
}

std::string plugin_name(const ::testing::TestParamInfo<BrokenPlugin>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Plugins, BrokenBinary, ::testing::ValuesIn(broken), plugin_name);

#if !defined(_WIN32)
// An export under a symbol version keeps every rule: the linker's symbol
// naming the version (EZ80_1.0) is not an export.
TEST(BinaryChecks, PassAVersionedExport) {
    for (const contract::BinaryCheck& check : contract::binary_checks()) {
        const contract::CheckResult outcome = contract::run_check(check, BINARY_VERSIONED, contract::PluginKind::Glyph);
        if (!contract::not_checked(outcome)) {
            EXPECT_EQ(contract::report_text(outcome), "") << check.name;
        }
    }
}

// A library named without a folder is the file of that name in the current
// folder, for every check, whatever the loader's search path holds: "x.so"
// and "./x.so" get one verdict.
TEST(BinaryChecks, TakeANameWithoutAFolderFromTheCurrentFolder) {
    const fs::path folder = fs::temp_directory_path() / ("bare-name-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::copy_file(BINARY_ALLOCATES, folder / "allocates.so", fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    for (const contract::BinaryCheck& check : contract::binary_checks()) {
        const std::string bare =
            contract::report_text(contract::run_check(check, "allocates.so", contract::PluginKind::Glyph));
        const std::string dotted =
            contract::report_text(contract::run_check(check, "./allocates.so", contract::PluginKind::Glyph));
        EXPECT_EQ(bare, dotted) << check.name;
        EXPECT_EQ(bare.find("cannot"), std::string::npos) << check.name << ": " << bare;
        if (check.name == "no-allocation" && !contract::not_checked(contract::CheckResult(bare))) {
            EXPECT_EQ(bare, "called malloc 5 times and free 5 times during its calls");
        }
    }
    fs::current_path(before);
    fs::remove_all(folder);
}
#endif

TEST(BinaryChecks, NameAMissingExportAndTheWrongKind) {
    // pagewarden held to the glyph ABI: both of its names are extra, and
    // glyphblit is missing.
    const std::string finding = contract::report_text(
        contract::run_check(contract::binary_checks()[0], PAGEWARDEN_PATH, contract::PluginKind::Glyph));
    EXPECT_NE(finding.find("does not export 'glyphblit'"), std::string::npos) << finding;
    EXPECT_NE(finding.find("exports 'eZ80cpummuki_init' beyond the ABI"), std::string::npos) << finding;
}

TEST(BinaryChecks, SayWhyAFileCannotBeRead) {
    for (const contract::BinaryCheck& check : contract::binary_checks()) {
        const contract::CheckResult outcome =
            contract::run_check(check, "/nonexistent/libglyphblit.so", contract::PluginKind::Glyph);
        if (contract::not_checked(outcome)) {
            continue;  // no-allocation where allocation is not counted
        }
        const std::string finding = contract::report_text(outcome);
        EXPECT_NE(finding.find("/nonexistent/libglyphblit.so"), std::string::npos) << check.name << ": " << finding;
    }
}

class AllocationWatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!contract::AllocationWatch::not_counted().empty()) {
            GTEST_SKIP() << contract::AllocationWatch::not_counted();
        }
    }
    static void paint_three(const contract::GlyphExports& glyph) {
        std::vector<uint8_t> pixels(16 * 16 * 3), font(8, 0xFF);
        for (int i = 0; i < 3; ++i) {
            glyph.blit(pixels.data(), font.data(), 16, 16, i, i, 0, 0x123456);
        }
    }
};

TEST_F(AllocationWatch, CountsWhatThePluginAllocatesInsideItsCalls) {
    contract::LoadedGlyph plugin;
    std::string error;
    ASSERT_TRUE(contract::load_glyph(BINARY_ALLOCATES, &plugin, &error)) << error;
    contract::AllocationWatch watch;
    paint_three(watch.watched(plugin.exports));
    EXPECT_EQ(watch.report(), "called malloc 3 times and free 3 times during its calls");
    // Unwatched calls count nothing.
    paint_three(plugin.exports);
    EXPECT_EQ(watch.report(), "called malloc 3 times and free 3 times during its calls");
}

TEST_F(AllocationWatch, FindsNothingInTheRealPainter) {
    contract::LoadedGlyph plugin;
    std::string error;
    ASSERT_TRUE(contract::load_glyph(GLYPHBLIT_PATH, &plugin, &error)) << error;
    contract::AllocationWatch watch;
    paint_three(watch.watched(plugin.exports));
    EXPECT_EQ(watch.report(), "");
}

// The host's bus and fault functions run outside the plug-in, even when
// the plug-in calls them: what they allocate is the host's affair.
uint32_t allocating_bus(uint32_t, uint32_t, uint32_t) {
    void* volatile p = std::malloc(16);
    std::free(p);
    return 0;
}
uint32_t allocating_fault(uint32_t) {
    delete new int(1);
    return 0;
}

TEST_F(AllocationWatch, CountsNothingTheHostAllocatesInItsCallbacks) {
    contract::LoadedMmu plugin;
    std::string error;
    ASSERT_TRUE(contract::load_mmu(PAGEWARDEN_PATH, &plugin, &error)) << error;
    contract::AllocationWatch watch;
    const contract::MmuExports mmu = watch.watched(plugin.exports);
    mmu.init(&allocating_bus, &allocating_fault);
    mmu.access(0x1234, 0, 1);  // four reads of an absent directory entry, then the fault
    EXPECT_EQ(watch.report(), "");
}

// A painter that strays on every call: the fault trap takes control back
// from it by a jump, not a return, and what the check does after that (the
// message it writes) is the host's, not the plug-in's.
uint8_t* volatile stray_target = reinterpret_cast<uint8_t*>(uintptr_t{16});  // never mapped
void straying_blit(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    *stray_target = 1;
}

TEST_F(AllocationWatch, CountsNothingAfterTheFaultTrapTakesControlBack) {
#if defined(_WIN32)
    // There the watch counts through a plug-in's own import table, and this
    // painter's module is the test program, whose own calls would count.
    GTEST_SKIP() << "needs a painter in a library of its own on Windows";
#endif
    const contract::GlyphExports straying{&straying_blit};
    for (const contract::GlyphCheck& check : contract::glyph_checks()) {
        if (check.name != "colour-bytes" && check.name != "refused-calls") {
            continue;
        }
        const contract::CheckResult outcome = contract::run_check(check, straying);
        // A write, where the platform says so.
        EXPECT_TRUE(contract::report_text(outcome).find("the call wrote ") != std::string::npos ||
                    contract::report_text(outcome).find("the call touched ") != std::string::npos)
            << check.name << ": " << contract::report_text(outcome);
        EXPECT_EQ(contract::report_text(outcome).find("during its calls"), std::string::npos)
            << check.name << ": " << contract::report_text(outcome);
    }
}

// The one loader every host uses says why a library cannot be used, in the
// words the tools print, and leaves nothing half-loaded behind.
struct LoadCase {
    const char* name;
    bool mmu;  // loaded as an MMU plug-in, else as a glyph plug-in
    std::string path;
    std::string says;
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) { return out << c.name; }

class Loading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Loading, SaysWhyALibraryCannotBeUsed) {
    const LoadCase& c = GetParam();
    std::string error;
    bool loaded = false;
    bool half_loaded = false;
    if (c.mmu) {
        contract::LoadedMmu plugin;
        loaded = contract::load_mmu(c.path, &plugin, &error);
        half_loaded = plugin.library.loaded();
    } else {
        contract::LoadedGlyph plugin;
        loaded = contract::load_glyph(c.path, &plugin, &error);
        half_loaded = plugin.library.loaded();
    }
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(half_loaded) << "a library refused is closed";
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, Loading,
    ::testing::Values(
        LoadCase{"glyph_as_mmu", true, GLYPHBLIT_PATH,
                 "MMU plug-in " + hostkit::quoted(GLYPHBLIT_PATH) + " has no export named 'eZ80cpummuki_init'"},
        LoadCase{"mmu_as_glyph", false, PAGEWARDEN_PATH,
                 "glyph plug-in " + hostkit::quoted(PAGEWARDEN_PATH) + " has no export named 'glyphblit'"},
        LoadCase{"a_directory", true, fs::path(PAGEWARDEN_PATH).parent_path().string(),
                 "plug-in " + hostkit::quoted(fs::path(PAGEWARDEN_PATH).parent_path().string()) +
                     " cannot be loaded: it is a directory, not a regular file"},
        LoadCase{"no_file", false, "no such folder/libglyph.so",
                 "plug-in 'no such folder/libglyph.so' cannot be loaded: "}),
    [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.name); });

}  // namespace
