/*
 * Picks the font to paint with and pairs it with a name for reports. A font asked for by option
 * either loads or fails; the built-in font steps in only for a missing default, with a note saying
 * so. Read errors become a Failure that names the file.
 */
#include "font_loading.h"

#include <filesystem>

#include "tools/common/cli/failure.h"
#include "tools/common/font/builtin_font.h"
#include "tools/common/readers/input_error.h"
#include "tools/plughost/commands.h"

namespace plughost {

namespace {

constexpr const char* kBuiltinDescription = "the built-in font";

}  // namespace

readers::Font load_font(const std::string& path) {
    if (path == kBuiltinFontName) {
        return builtin_font();
    }
    try {
        return readers::read_font_file(path);
    } catch (const readers::InputError& e) {
        // The default font comes from a Debian package; say which.
        const std::string hint =
            path == kDefaultFont ? " (the console-setup-linux package installs it; or give --font FILE)" : "";
        throw Failure("font " + quoted(path) + " " + e.what() + hint);
    }
}

ChosenFont choose_font(const std::optional<std::string>& option, FontDefault fallback) {
    if (option) {
        return {load_font(*option), *option == kBuiltinFontName ? kBuiltinDescription : *option, std::nullopt};
    }
    if (fallback == FontDefault::Builtin) {
        return {builtin_font(), kBuiltinDescription, std::nullopt};
    }
    std::error_code ec;
    // Only a clean "does not exist" falls back. If the check itself fails, or the file is there
    // but damaged, load_font below gets to report the error.
    if (!std::filesystem::exists(kDefaultFont, ec) && !ec) {
        return {builtin_font(), kBuiltinDescription,
                std::string("the console font ") + kDefaultFont +
                    " is not installed; painting with the built-in font (the console-setup-linux package installs "
                    "it; or give --font FILE)"};
    }
    return {load_font(kDefaultFont), kDefaultFont, std::nullopt};
}

}  // namespace plughost
