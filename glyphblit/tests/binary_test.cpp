// The built plug-in as a host's loader sees it: the one export, no run-time
// dependency beyond the C library, and nothing in its objects that would
// need the C++ runtime: no allocation, exceptions, RTTI or static
// constructors.
#include <gtest/gtest.h>

#include <filesystem>

#include "hostkit/plugin_library.h"
#include "testkit/binary_hygiene.h"
#include "testkit/skip_where_sanitized.h"

namespace {

TEST(GlyphblitBinary, HasTheFileNameHostsAskFor) {
    EXPECT_EQ(std::filesystem::path(GLYPHBLIT_PATH).filename().string(), hostkit::plugin_file_name("glyphblit"));
}

TEST(GlyphblitBinary, ExportsExactlyTheEntryPoint) {
    const std::string faults = testkit::export_faults(GLYPHBLIT_PATH, {"glyphblit"});
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(GlyphblitBinary, NeedsNothingButTheCLibrary) {
    SKIP_WHERE_SANITIZED();
    const std::string faults = testkit::needed_library_faults(GLYPHBLIT_PATH);
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(GlyphblitBinary, ImportsNoAllocatorAndNoCxxRuntime) {
    SKIP_WHERE_SANITIZED();
    // Beyond the start-up files' references, only the block moves a
    // compiler may call for a plain loop.
    std::set<std::string> allowed = testkit::startup_imports();
    allowed.insert({"memcpy", "memmove", "memset"});
    const std::string faults = testkit::import_faults(GLYPHBLIT_PATH, allowed);
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(GlyphblitBinary, ObjectsHaveNoConstructorsExceptionTablesOrTypeInfo) {
    const std::string faults = testkit::object_faults(testkit::split_list(GLYPHBLIT_OBJECTS));
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
