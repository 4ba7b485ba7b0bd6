// The font a subcommand paints with: a PSF file read through the readers
// library, or plughost's own built-in font, with failures turned into one
// line naming the file.
#pragma once

#include <optional>
#include <string>

#include "tools/common/readers/psf_font.h"

namespace plughost {

// What --font says for plughost's own font.
inline constexpr const char* kBuiltinFontName = "builtin";

// Reads a font file, or the built-in font for "builtin".
readers::Font load_font(const std::string& path);

enum class FontDefault {
    Builtin,           // no --font: the built-in font, the same everywhere
    ConsoleOrBuiltin,  // no --font: the console font, or the built-in one when it is not installed
};

struct ChosenFont {
    readers::Font font;
    std::string name;                 // the file, or "the built-in font"
    std::optional<std::string> note;  // why the built-in font stands in, if it does
};

ChosenFont choose_font(const std::optional<std::string>& option, FontDefault fallback);

}  // namespace plughost
