// The console font of the glyph benchmarks' text screen (an 8x8 PSF font,
// plain or gzip, as Debian ships them in /usr/share/consolefonts), read by
// the same PSF reader as plughost's fonts into the glyph-table layout the
// glyph plug-in takes: 8 bytes per glyph, bit 7 the leftmost pixel.
#pragma once

#include <string>

#include "tools/common/readers/psf_font.h"

namespace bench {

using ConsoleFont = plughost::readers::Font;

// Reads path; on failure returns false with the reason in *error.
bool load_console_font(const std::string& path, ConsoleFont* font, std::string* error);

}  // namespace bench
