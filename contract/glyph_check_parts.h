// The glyph checks kept in a file of their own, for the one list in
// glyph_checks.cpp.
#pragma once

#include "checks.h"
#include "watch_checks.h"

namespace contract {

// Frames of every size the arguments allow (glyph_frame_checks.cpp).
CheckResult wide_rows(const GlyphExports& glyph);
CheckResult huge_frames(const GlyphExports& glyph);

// Watched while it runs (runtime_checks.cpp).
CheckResult frame_pages_report_no_reads(const GlyphExports& glyph);

}  // namespace contract
