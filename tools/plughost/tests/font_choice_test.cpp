// Which font a command paints with when --font is not given, in a build
// whose console font is not installed (this test is built to look for one
// that is not there): render falls back to the built-in font and says why,
// demo uses the built-in font without a word, and --font builtin is the
// built-in font.
#include <gtest/gtest.h>

#include "tools/common/cli/failure.h"
#include "tools/common/font/builtin_font.h"
#include "tools/plughost/render/font_loading.h"

namespace plughost::test {
namespace {

using plughost::choose_font;
using plughost::FontDefault;

TEST(FontChoice, WithoutTheConsoleFontRenderFallsBackToTheBuiltInFontWithANote) {
    const plughost::ChosenFont chosen = choose_font(std::nullopt, FontDefault::ConsoleOrBuiltin);
    EXPECT_EQ(chosen.font.glyphs, plughost::builtin_font().glyphs);
    EXPECT_EQ(chosen.name, "the built-in font");
    ASSERT_TRUE(chosen.note.has_value());
    EXPECT_NE(chosen.note->find(PLUGHOST_DEFAULT_FONT " is not installed"), std::string::npos) << *chosen.note;
}

TEST(FontChoice, TheBuiltInFontByNameOrByDefaultNeedsNoNote) {
    for (const auto& chosen : {choose_font(std::string("builtin"), FontDefault::ConsoleOrBuiltin),
                               choose_font(std::nullopt, FontDefault::Builtin)}) {
        EXPECT_EQ(chosen.font.glyphs, plughost::builtin_font().glyphs);
        EXPECT_FALSE(chosen.note.has_value());
    }
}

TEST(FontChoice, AFontFileThatIsNamedMustBeThere) {
    // Only the default falls back; a file the user names is read or refused.
    EXPECT_THROW(choose_font(std::string(PLUGHOST_DEFAULT_FONT), FontDefault::ConsoleOrBuiltin), plughost::Failure);
}

}  // namespace
}  // namespace plughost::test
