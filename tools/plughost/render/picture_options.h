// The options of the commands that paint a picture, declared once for all
// of them: the font, the scale and where the PNG goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/cli/cli.h"
#include "tools/common/picture/picture_limits.h"

namespace plughost {

// The members the painting commands' options structs take from these.
struct PictureArgs : CommandLine {
    std::optional<std::string> font;
    uint32_t scale = 1;
    std::string output;  // -o
};

// What --font takes when it is not given: a value, or a note saying what
// happens instead.
constexpr Option font_option(std::string_view default_value, std::string_view default_note) {
    return Option{.name = "--font",
                  .argument = "FILE",
                  .help =
                      "the font to paint with: a PSF1 or PSF2 file with 8x8 glyphs, plain or gzip, or 'builtin' "
                      "for plughost's own font",
                  .default_value = default_value,
                  .default_note = default_note,
                  .completion = Completion::File,
                  .into = member<&PictureArgs::font>};
}

inline constexpr Option kScaleOption{.name = "--scale",
                                     .argument = "N",
                                     .help = "enlarge every pixel to N x N",
                                     .default_value = "1",
                                     .range = {1, kMaxScale},
                                     .into = member<&PictureArgs::scale>};

constexpr Option png_output_option(std::string_view default_file) {
    return Option{.name = "-o",
                  .argument = "FILE",
                  .help =
                      "the PNG to write; it is written whole into a temporary file in the same folder, which is then "
                      "renamed over FILE, so FILE is never left half-written; - writes to standard output, which "
                      "must not be a terminal",
                  .default_value = default_file,
                  .alias = "--output",
                  .completion = Completion::File,
                  .into = member<&PictureArgs::output>};
}

}  // namespace plughost
