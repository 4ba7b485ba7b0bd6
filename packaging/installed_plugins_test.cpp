// installed_plugins_test PAGEWARDEN GLYPHBLIT
//
// Loads the two plug-ins from the paths given, as installed, and runs the
// plug-ins' contract checks against them.  install_test.cmake runs it on a
// scratch install.
#include <gtest/gtest.h>

#include <iostream>

#include "contract/checks.h"

namespace {

std::string pagewarden_path;
std::string glyphblit_path;

TEST(InstalledPlugins, PagewardenLoadsAndKeepsTheContract) {
    std::string error;
    contract::LoadedMmu mmu;
    ASSERT_TRUE(contract::load_mmu(pagewarden_path, &mmu, &error)) << error;
    for (const contract::MmuCheck& check : contract::mmu_checks()) {
        EXPECT_EQ(contract::report_text(contract::run_check(check, mmu.exports)), "")
            << check.name << ": " << check.rule;
    }
}

TEST(InstalledPlugins, GlyphblitLoadsAndKeepsTheContract) {
    std::string error;
    contract::LoadedGlyph glyph;
    ASSERT_TRUE(contract::load_glyph(glyphblit_path, &glyph, &error)) << error;
    for (const contract::GlyphCheck& check : contract::glyph_checks()) {
        EXPECT_EQ(contract::report_text(contract::run_check(check, glyph.exports)), "")
            << check.name << ": " << check.rule;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::cerr << "usage: installed_plugins_test [gtest options] PAGEWARDEN GLYPHBLIT\n"
                     "  the paths of the installed plug-in libraries\n";
        return 2;
    }
    pagewarden_path = argv[1];
    glyphblit_path = argv[2];
    return RUN_ALL_TESTS();
}
