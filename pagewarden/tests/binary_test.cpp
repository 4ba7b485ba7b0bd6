// The built plug-in as a host's loader sees it, held to the binary checks
// that plughost check runs, and its object files: nothing in them that
// would need the C++ runtime (allocation, exceptions, RTTI, static
// constructors).
#include <gtest/gtest.h>

#include "contract/binary_suite.h"
#include "testkit/binary_hygiene.h"

namespace {

constexpr char pagewarden_path[] = PAGEWARDEN_PATH;

class PagewardenBinary : public contract::BinarySuite<contract::PluginKind::Mmu, pagewarden_path> {};

TEST_P(PagewardenBinary, KeepsTheRule) { run_check(); }

INSTANTIATE_TEST_SUITE_P(Checks, PagewardenBinary, ::testing::ValuesIn(contract::binary_checks()),
                         contract::check_test_name<contract::BinaryCheck>);

#if !defined(_WIN32)
// The objects are ELF files; the DLL's own are COFF and are not read.
TEST(PagewardenObjects, HaveNoConstructorsExceptionTablesOrTypeInfo) {
    const std::string faults = testkit::object_faults(testkit::split_list(PAGEWARDEN_OBJECTS));
    EXPECT_TRUE(faults.empty()) << faults;
}
#endif

}  // namespace
