/*
 * Builds a command's image options, checking that both required ones are present before it parses
 * a number or reads the image.
 */
#include "image_loading.h"

#include "number.h"

namespace plughost {

namespace {

// The option must be present, since its value is dereferenced unchecked; callers test for it
// first.
uint32_t number_option(const Args& args, const char* option) {
    try {
        return readers::parse_u32(*args.value(option));
    } catch (const readers::InputError& e) {
        throw Failure("plughost " + args.command + ": " + option + " " + e.what());
    }
}

}  // namespace

ImageOptions load_image_options(const Args& args) {
    const std::string see = " (see plughost " + args.command + " --help)";
    if (!args.value("--image")) {
        throw Failure("plughost " + args.command + ": --image FILE is required" + see);
    }
    if (!args.value("--dirbase")) {
        throw Failure("plughost " + args.command + ": --dirbase ADDR is required" + see);
    }
    ImageOptions options;
    options.path = *args.value("--image");
    options.dirbase = number_option(args, "--dirbase");
    // Parsed before the image is read, so a malformed --base is reported first; when left out it
    // is 0.
    const uint32_t base = args.value("--base") ? number_option(args, "--base") : 0;
    options.image = with_image(options.path, [&] { return readers::read_memory_image(options.path, base); });
    return options;
}

}  // namespace plughost
