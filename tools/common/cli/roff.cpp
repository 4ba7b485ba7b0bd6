/*
 * Escapes text for man pages in one pass and builds option entries from it: man_options writes a
 * .TP paragraph per visible option, with roff_label giving the label and roff escaping the help
 * text.
 */
#include "roff.h"

namespace plughost {

std::string roff(std::string_view text, bool every_dash) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (every_dash || i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                                text[i - 1] == '-' || text[i - 1] == ',')) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // \& prints nothing but keeps roff from reading a leading dot or quote as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

std::string roff_label(const Option& o) {
    const std::string label = option_label(o);
    // The argument is the last word: "-o, --output FILE" splits before FILE.
    const size_t space = o.takes_value() ? label.rfind(' ') : std::string::npos;
    std::string out = "\\fB" + roff(label.substr(0, space), true) + "\\fR";
    if (space != std::string::npos) {
        out += " \\fI" + roff(label.substr(space + 1), true) + "\\fR";
    }
    return out;
}

void man_options(std::ostream& out, std::span<const Option> options) {
    for (const Option& o : options) {
        if (o.hidden) {
            continue;
        }
        out << ".TP\n" << roff_label(o) << "\n" << roff(option_help(o)) << ".\n";
    }
}

}  // namespace plughost
