// The --image, --dirbase and --base options of map and walk.
#pragma once

#include <array>
#include <string>

#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"
#include "tools/common/readers/memory_image.h"

namespace plughost {

// Declared once for both commands; the parser requires the first two.
inline constexpr std::array kImageOptions{
    Option{.name = "--image",
           .argument = "FILE",
           .help = "the memory image; its first byte is physical address PHYS",
           .completion = Completion::File,
           .required = true},
    Option{.name = "--dirbase", .argument = "ADDR", .help = "physical address of the page directory", .required = true},
    Option{.name = "--base",
           .argument = "PHYS",
           .help = "physical address of the image's first byte",
           .default_value = "0"},
};

struct ImageOptions {
    std::string path;
    uint32_t dirbase = 0;
    readers::MemoryImage image;
};

// Throws Failure for a missing option, a bad number or an unreadable file.
ImageOptions load_image_options(const Args& args);

// Runs f, turning the image's InputError into a Failure naming the image.
template <typename F>
auto with_image(const std::string& path, F&& f) {
    return reading("image " + quoted(path), f);
}

}  // namespace plughost
