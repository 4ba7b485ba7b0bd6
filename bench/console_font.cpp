#include "console_font.h"

#include "tools/common/readers/input_error.h"

namespace bench {

bool load_console_font(const std::string& path, ConsoleFont* font, std::string* error) {
    try {
        *font = plughost::readers::read_font_file(path);
        return true;
    } catch (const plughost::readers::InputError& e) {
        *error = path + " " + e.what() + " (install console-setup-linux, or pass a font with --font=PATH)";
        return false;
    }
}

}  // namespace bench
