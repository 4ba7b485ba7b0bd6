#include "image_loading.h"

namespace plughost {

ImageOptions load_image_options(const ImageArgs& args) {
    // The parser has seen to it that both are given.
    ImageOptions options;
    options.path = args.image;
    options.dirbase = args.dirbase;
    options.image = with_image(options.path, [&] { return readers::read_memory_image(options.path, args.base); });
    return options;
}

}  // namespace plughost
