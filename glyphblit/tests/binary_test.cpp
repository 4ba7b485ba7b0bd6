// The built plug-in as a host's loader sees it, held to the binary checks
// that plughost check runs, and its object files: nothing in them that
// would need the C++ runtime (allocation, exceptions, RTTI, static
// constructors).
#include <gtest/gtest.h>

#include <filesystem>

#include "contract/binary_suite.h"
#include "hostkit/plugin_library.h"
#include "testkit/binary_hygiene.h"

namespace {

constexpr char glyphblit_path[] = GLYPHBLIT_PATH;

// The names a host's documentation gives, written out rather than made by
// the rule the loader uses, so that a change to that rule fails here too.
TEST(GlyphblitFile, HasTheFileNameHostsAskFor) {
#if defined(_WIN32)
    constexpr const char* expected = "glyphblit.dll";
#elif defined(__APPLE__)
    constexpr const char* expected = "libglyphblit.dylib";
#else
    constexpr const char* expected = "libglyphblit.so";
#endif
    EXPECT_EQ(std::filesystem::path(GLYPHBLIT_PATH).filename().string(), expected);
    EXPECT_EQ(hostkit::plugin_file_name("glyphblit"), expected);
}

class GlyphblitBinary : public contract::BinarySuite<contract::PluginKind::Glyph, glyphblit_path> {};

TEST_P(GlyphblitBinary, KeepsTheRule) { run_check(); }

INSTANTIATE_TEST_SUITE_P(Checks, GlyphblitBinary, ::testing::ValuesIn(contract::binary_checks()),
                         contract::check_test_name<contract::BinaryCheck>);

#if !defined(_WIN32)
// The objects are ELF files; the DLL's own are COFF and are not read.
TEST(GlyphblitObjects, HaveNoConstructorsExceptionTablesOrTypeInfo) {
    const std::string faults = testkit::object_faults(testkit::split_list(GLYPHBLIT_OBJECTS));
    EXPECT_TRUE(faults.empty()) << faults;
}
#endif

}  // namespace
