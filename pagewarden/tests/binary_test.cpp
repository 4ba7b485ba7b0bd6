// The built plug-in as a host's loader sees it: exactly two exports, no
// run-time dependency beyond the C library, and nothing in its objects that
// would need the C++ runtime: no allocation, exceptions, RTTI or static
// constructors.
#include <gtest/gtest.h>

#include "testkit/binary_hygiene.h"
#include "testkit/skip_where_sanitized.h"

namespace {

TEST(PagewardenBinary, ExportsExactlyTheTwoEntryPoints) {
    const std::string faults = testkit::export_faults(PAGEWARDEN_PATH, {"eZ80cpummuki", "eZ80cpummuki_init"});
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(PagewardenBinary, NeedsNothingButTheCLibrary) {
    SKIP_WHERE_SANITIZED();
    const std::string faults = testkit::needed_library_faults(PAGEWARDEN_PATH);
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(PagewardenBinary, ImportsNoAllocatorAndNoCxxRuntime) {
    SKIP_WHERE_SANITIZED();
    const std::string faults = testkit::import_faults(PAGEWARDEN_PATH, testkit::startup_imports());
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(PagewardenBinary, ObjectsHaveNoConstructorsExceptionTablesOrTypeInfo) {
    const std::string faults = testkit::object_faults(testkit::split_list(PAGEWARDEN_OBJECTS));
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
