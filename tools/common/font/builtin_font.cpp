#include "builtin_font.h"

namespace plughost {

const readers::Font& builtin_font() {
    // The file is part of the program; a fault in it is the build's, and
    // the tests read it on every run.
    static const readers::Font font = readers::parse_psf(builtin_font_file());
    return font;
}

}  // namespace plughost
