// Runs every glyph contract check against the built plug-in, loaded by file
// name as a host loads it.
#include <gtest/gtest.h>

#include "checks.h"
#include "plugin_library.h"

namespace contract {
// Test names and failure messages show the check by its name.
void PrintTo(const GlyphCheck& check, std::ostream* out) { *out << check.name; }
}  // namespace contract

namespace {

class GlyphContract : public ::testing::TestWithParam<contract::GlyphCheck> {
protected:
    static void SetUpTestSuite() {
        std::string error;
        library = hostkit::PluginLibrary::open(GLYPHBLIT_PATH, &error);
        ASSERT_TRUE(library.loaded()) << error;
        ASSERT_TRUE(contract::find_glyph_exports(library, &exports, &error)) << error;
    }
    static void TearDownTestSuite() { library = {}; }

    static hostkit::PluginLibrary library;
    static contract::GlyphExports exports;
};

hostkit::PluginLibrary GlyphContract::library;
contract::GlyphExports GlyphContract::exports;

TEST_P(GlyphContract, Holds) {
    ASSERT_TRUE(exports.blit);
    const std::string failures = GetParam().run(exports);
    EXPECT_TRUE(failures.empty()) << GetParam().rule << "\n" << failures;
}

std::string check_name(const ::testing::TestParamInfo<contract::GlyphCheck>& info) {
    std::string name(info.param.name);
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Checks, GlyphContract, ::testing::ValuesIn(contract::glyph_checks()), check_name);

TEST(GlyphContractList, NamesAreUniqueAndEveryCheckRuns) {
    std::set<std::string_view> names;
    for (const contract::GlyphCheck& check : contract::glyph_checks()) {
        EXPECT_TRUE(names.insert(check.name).second) << "two checks are named " << check.name;
        EXPECT_NE(check.run, nullptr) << check.name;
        EXPECT_FALSE(check.rule.empty()) << check.name;
    }
}

}  // namespace
