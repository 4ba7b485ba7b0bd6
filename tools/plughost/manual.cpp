/*
 * Prints the plughost(1) page as roff source, section by section, from the commands' declarations
 * and the tool's own text. The commands are walked three times: for the synopsis, for the one-line
 * summaries, and for the subsections with options and examples. Declared prose passes through
 * roff() on its way out, while macros and font changes are written literally around it, so new
 * text has to go in on the right side of that line. The stream's state is not tested here; that is
 * left to the caller.
 */
#include "manual.h"

#include <algorithm>
#include <string>

#include "tools/common/cli/roff.h"

namespace plughost {

namespace {

// A usage line's words for the man page: options bold, arguments and the
// placeholders italic, brackets plain: "[--plugins DIR] COMMAND".
std::string roff_synopsis(std::string_view line) {
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        // The last word has no space after it: find gives npos, min turns that into the line's
        // length, and at then lands one past the end, which stops the loop.
        const size_t space = std::min(line.find(' ', at), line.size());
        std::string_view word = line.substr(at, space - at);
        at = space + 1;
        std::string open, close;
        // Brackets are peeled off first so that the face is chosen by the word's own first
        // character: "[--plugins" becomes a plain [ and a bold --plugins, "DIR]" an italic DIR and
        // a plain ].
        while (!word.empty() && word.front() == '[') {
            open += '[';
            word.remove_prefix(1);
        }
        while (!word.empty() && word.back() == ']') {
            close += ']';
            word.remove_suffix(1);
        }
        const char* face = !word.empty() && word.front() == '-' ? "\\fB" : "\\fI";
        out += (out.empty() ? "" : " ") + open + face + roff(word, true) + "\\fR" + close;
    }
    return out;
}

void paragraphs(std::ostream& out, std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find("\n\n", at), text.size());
        // The first paragraph gets no .PP, since the caller has just written a heading. For
        // "a\n\nb", end is 1 and at moves to 3, so b is preceded by one. Empty text prints
        // nothing.
        out << (at ? ".PP\n" : "") << roff(text.substr(at, end - at)) << "\n";
        at = end + 2;
    }
}

bool has_colour(const Command& c) {
    for (const Option& o : c.options) {
        if (o.completion == Completion::Colour) {
            return true;
        }
    }
    return false;
}

}  // namespace

void write_man_page(std::ostream& out, std::span<const Command* const> commands, const ToolText& tool) {
    out << ".\\\" plughost(1), made by the build from plughost's own declarations of its commands.\n"
        << ".TH PLUGHOST 1 \"" << tool.date << "\" \"plughost " << tool.version << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << "plughost \\- load the eZ80 emulator's MMU and glyph plug-ins, check them and work with them\n"
        << ".SH SYNOPSIS\n";
    for (const std::string& line : top_level_synopses()) {
        out << ".SY plughost\n" << roff_synopsis(line) << "\n.YS\n";
    }
    for (const Command* c : commands) {
        const std::string line = synopsis(*c);
        // The .SY line already carries the command's name, so the synopsis is cut after its first
        // space; one without a space adds no line of arguments.
        const size_t space = line.find(' ');
        out << ".SY \"plughost " << roff(c->name) << "\"\n"
            << (space == std::string::npos ? "" : roff(line.substr(space + 1), true) + "\n") << ".YS\n";
    }
    out << ".SH DESCRIPTION\n";
    paragraphs(out, tool.description);
    out << ".PP\nThe commands:\n";
    for (const Command* c : commands) {
        // The full stop is added here, so a summary is declared without one; the same holds for an
        // example's what.
        out << ".TP\n.B " << roff(c->name) << "\n" << roff(c->summary) << ".\n";
    }
    out << ".SH OPTIONS\nThese come before the command; \\fB\\-\\-plugins\\fR and \\fB\\-\\-help\\fR also after "
           "it.\n";
    man_options(out, top_level_options());
    out << ".SH COMMANDS\n";
    for (const Command* c : commands) {
        out << ".SS \"plughost " << roff(c->name) << "\"\n";
        paragraphs(out, c->description);
        out << ".PP\nOptions:\n";
        man_options(out, c->options);
        man_options(out, common_options());
        // Asked once per command, so the colour names are listed once however many of its options
        // take a colour.
        if (has_colour(*c)) {
            out << ".PP\nA \\fICOLOUR\\fR is \\fIRRGGBB\\fR, \\fI#RRGGBB\\fR or one of the names: "
                << roff(colour_name_list()) << ".\n";
        }
        out << ".PP\nExamples:\n";
        for (const Example& e : c->examples) {
            out << ".TP\n.B " << roff(e.command, true) << "\n" << roff(e.what) << ".\n";
        }
    }
    out << ".SH EXAMPLES\n";
    for (const Example& e : tool.examples) {
        out << ".TP\n.B " << roff(e.command, true) << "\n" << roff(e.what) << ".\n";
    }
    out << ".SH \"EXIT STATUS\"\n" << roff(tool.exit_status) << "\n";
    out << ".SH FILES\n.TP\n.I " << roff(PLUGHOST_DEFAULT_FONT, true)
        << "\nThe console font that \\fBrender\\fR paints with when no \\fB\\-\\-font\\fR is given.\n";
    out << ".SH \"SEE ALSO\"\n"
        << ".BR plughost\\-run (1),\n"
           "which runs real Z80 programs through the MMU plug-in.\n"
           ".PP\n"
           "The plug-ins' interfaces, in the headers \\fI<ez80\\-plugins/pagewarden.h>\\fR and "
           "\\fI<ez80\\-plugins/glyphblit.h>\\fR (package ez80\\-plugins\\-dev).\n"
           ".PP\n"
           "In the project's source: \\fIdocs/validator.md\\fR, what each check of \\fBcheck\\fR holds a "
           "plug-in to; \\fIdocs/host\\-guide.md\\fR, wiring the plug-ins into an emulator.\n";
}

}  // namespace plughost
