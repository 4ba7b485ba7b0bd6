#include "font_loading.h"

#include "failure.h"
#include "input_error.h"

namespace plughost {

readers::Font load_font(const std::string& path) {
    try {
        return readers::read_font_file(path);
    } catch (const readers::InputError& e) {
        throw Failure("font " + quoted(path) + " " + e.what());
    }
}

}  // namespace plughost
