// Runs every glyph contract check against the built plug-in, loaded by file
// name as a host loads it.
#include <set>
#include <string_view>

#include "contract/check_suite.h"

namespace {

constexpr char kPath[] = GLYPHBLIT_PATH;

class GlyphContract
    : public contract::CheckSuite<contract::GlyphCheck, contract::LoadedGlyph, contract::load_glyph, kPath> {};

TEST_P(GlyphContract, Holds) { run_check(); }

INSTANTIATE_TEST_SUITE_P(Checks, GlyphContract, ::testing::ValuesIn(contract::glyph_checks()),
                         contract::check_test_name<contract::GlyphCheck>);

TEST(GlyphContractList, NamesAreUniqueAndEveryCheckRuns) {
    std::set<std::string_view> names;
    for (const contract::GlyphCheck& check : contract::glyph_checks()) {
        EXPECT_TRUE(names.insert(check.name).second) << "two checks are named " << check.name;
        EXPECT_NE(check.run, nullptr) << check.name;
        EXPECT_FALSE(check.rule.empty()) << check.name;
    }
}

}  // namespace
