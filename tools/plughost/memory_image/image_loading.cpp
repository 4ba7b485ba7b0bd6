#include "image_loading.h"

namespace plughost {

ImageOptions load_image_options(const Args& args) {
    // The parser has seen to it that both are given.
    ImageOptions options;
    options.path = *args.value("--image");
    options.dirbase = number_option(args, "--dirbase");
    const uint32_t base = number_option(args, "--base");
    options.image = with_image(options.path, [&] { return readers::read_memory_image(options.path, base); });
    return options;
}

}  // namespace plughost
