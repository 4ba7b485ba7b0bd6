// The font a subcommand paints with, read through the readers library, with
// failures turned into one line naming the file.
#pragma once

#include <string>

#include "psf_font.h"

namespace plughost {

readers::Font load_font(const std::string& path);

}  // namespace plughost
