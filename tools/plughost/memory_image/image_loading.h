// The --image, --dirbase and --base options of map and walk.
#pragma once

#include <array>
#include <string>

#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"
#include "tools/common/readers/memory_image.h"

namespace plughost {

// The members both commands' options structs take from these.
struct ImageArgs : CommandLine {
    std::string image;
    uint32_t dirbase = 0;
    uint32_t base = 0;
};

// Declared once for both commands; the parser requires the first two.
inline constexpr auto kImageOptions = options_of<ImageArgs>(std::array{
    Option{.name = "--image",
           .argument = "FILE",
           .help = "the memory image; its first byte is physical address PHYS",
           .completion = Completion::File,
           .required = true,
           .into = member<&ImageArgs::image>},
    Option{.name = "--dirbase",
           .argument = "ADDR",
           .help = "physical address of the page directory",
           .required = true,
           .into = member<&ImageArgs::dirbase>},
    Option{.name = "--base",
           .argument = "PHYS",
           .help = "physical address of the image's first byte",
           .default_value = "0",
           .into = member<&ImageArgs::base>},
});

struct ImageOptions {
    std::string path;
    uint32_t dirbase = 0;
    readers::MemoryImage image;
};

// Throws Failure for an unreadable file.
ImageOptions load_image_options(const ImageArgs& args);

// Runs f, turning the image's InputError into a Failure naming the image.
template <typename F>
auto with_image(const std::string& path, F&& f) {
    return reading("image " + quoted(path), f);
}

}  // namespace plughost
