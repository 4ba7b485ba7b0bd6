// Runs every contract check against the built plug-in, loaded by file name
// as a host loads it.
#include <gtest/gtest.h>

#include "checks.h"
#include "plugin_library.h"

namespace contract {
// Test names and failure messages show the check by its name.
void PrintTo(const MmuCheck& check, std::ostream* out) { *out << check.name; }
}  // namespace contract

namespace {

class MmuContract : public ::testing::TestWithParam<contract::MmuCheck> {
protected:
    static void SetUpTestSuite() {
        std::string error;
        library = hostkit::PluginLibrary::open(PAGEWARDEN_PATH, &error);
        ASSERT_TRUE(library.loaded()) << error;
        ASSERT_TRUE(contract::find_mmu_exports(library, &exports, &error)) << error;
    }
    static void TearDownTestSuite() { library = {}; }

    static hostkit::PluginLibrary library;
    static contract::MmuExports exports;
};

hostkit::PluginLibrary MmuContract::library;
contract::MmuExports MmuContract::exports;

TEST_P(MmuContract, Holds) {
    ASSERT_TRUE(exports.access);
    const std::string failures = GetParam().run(exports);
    EXPECT_TRUE(failures.empty()) << GetParam().rule << "\n" << failures;
}

std::string check_name(const ::testing::TestParamInfo<contract::MmuCheck>& info) {
    std::string name(info.param.name);
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Checks, MmuContract, ::testing::ValuesIn(contract::mmu_checks()), check_name);

}  // namespace
