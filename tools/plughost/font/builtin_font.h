// plughost's own 8x8 font, drawn for this project: printable ASCII,
// Latin-1, box drawing and block elements, and a replacement glyph.  It
// needs no file, so the demo and the tests look the same on every machine.
#pragma once

#include "tools/plughost/readers/psf_font.h"

namespace plughost {

// The font as a glyph table with a Unicode table, like a PSF font read
// from a file; its format is "built-in".
const readers::Font& builtin_font();

}  // namespace plughost
