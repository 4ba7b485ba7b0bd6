#include "font_loading.h"

#include "commands.h"
#include "failure.h"
#include "input_error.h"

namespace plughost {

readers::Font load_font(const std::string& path) {
    try {
        return readers::read_font_file(path);
    } catch (const readers::InputError& e) {
        // The default font comes from a Debian package; say which.
        const std::string hint = path == kDefaultFont
                                     ? " (install console-setup-linux with scripts/install-deps, or give --font FILE)"
                                     : "";
        throw Failure("font " + quoted(path) + " " + e.what() + hint);
    }
}

}  // namespace plughost
