// plughost's own 8x8 font, drawn for this project: printable ASCII,
// Latin-1, box drawing and block elements, and a replacement glyph.  It is
// the PSF2 file builtin.psf beside this header, with its Unicode table,
// built into plughost so that it needs no file and the demo and the tests
// look the same on every machine.  It is read by the same PSF reader as
// any other font.
#pragma once

#include <cstdint>
#include <span>

#include "tools/common/readers/psf_font.h"

namespace plughost {

// The font as read from the built-in file; its format is "PSF2".
const readers::Font& builtin_font();

// The bytes of builtin.psf, as the build embedded them.
std::span<const uint8_t> builtin_font_file();

}  // namespace plughost
