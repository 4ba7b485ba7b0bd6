#include "image_loading.h"

namespace plughost {

ImageOptions load_image_options(const Args& args) {
    const std::string see = " (see plughost " + args.command + " --help)";
    if (!args.value("--image")) {
        throw Failure("--image FILE is required" + see);
    }
    if (!args.value("--dirbase")) {
        throw Failure("--dirbase ADDR is required" + see);
    }
    ImageOptions options;
    options.path = *args.value("--image");
    options.dirbase = number_option(args, "--dirbase");
    const uint32_t base = args.has("--base") ? number_option(args, "--base") : 0;
    options.image = with_image(options.path, [&] { return readers::read_memory_image(options.path, base); });
    return options;
}

}  // namespace plughost
