// The console as a picture: the last rows of what the program wrote,
// painted cell by cell through the glyph plug-in with plughost's built-in
// font, as a host paints its text screen once a frame.
#pragma once

#include <string>

#include "contract/plugin_exports.h"

namespace plughost_run {

inline constexpr int kScreenColumns = 64;
inline constexpr int kScreenRows = 24;

// Writes the screen as a PNG to path (whole or not at all); throws
// plughost::Failure naming the path.
void write_screen_png(const std::string& path, const std::string& console, const contract::GlyphExports& glyph);

}  // namespace plughost_run
