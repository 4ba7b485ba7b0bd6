// installed_plugins_test PAGEWARDEN GLYPHBLIT
//
// Loads the two plug-ins from the paths given, as installed, and runs the
// plug-ins' contract checks against them.  install_test.cmake runs it on a
// scratch install.
#include <gtest/gtest.h>

#include <iostream>

#include "checks.h"
#include "plugin_library.h"

namespace {

std::string pagewarden_path;
std::string glyphblit_path;

TEST(InstalledPlugins, PagewardenLoadsAndKeepsTheContract) {
    std::string error;
    const auto library = hostkit::PluginLibrary::open(pagewarden_path, &error);
    ASSERT_TRUE(library.loaded()) << pagewarden_path << ": " << error;
    contract::MmuExports mmu;
    ASSERT_TRUE(contract::find_mmu_exports(library, &mmu, &error)) << error;
    for (const contract::MmuCheck& check : contract::mmu_checks()) {
        EXPECT_EQ(check.run(mmu), "") << check.name << ": " << check.rule;
    }
}

TEST(InstalledPlugins, GlyphblitLoadsAndKeepsTheContract) {
    std::string error;
    const auto library = hostkit::PluginLibrary::open(glyphblit_path, &error);
    ASSERT_TRUE(library.loaded()) << glyphblit_path << ": " << error;
    contract::GlyphExports glyph;
    ASSERT_TRUE(contract::find_glyph_exports(library, &glyph, &error)) << error;
    for (const contract::GlyphCheck& check : contract::glyph_checks()) {
        EXPECT_EQ(check.run(glyph), "") << check.name << ": " << check.rule;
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
