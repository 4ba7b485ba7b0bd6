// The glyph plug-in's contract, check by check.
#include "checks.h"

namespace contract {

namespace {

constexpr GlyphCheck checks[] = {
    {"placeholder", "filled in with the glyph plug-in's checks", nullptr},
};

}  // namespace

std::span<const GlyphCheck> glyph_checks() { return std::span<const GlyphCheck>(checks).first(0); }

}  // namespace contract
