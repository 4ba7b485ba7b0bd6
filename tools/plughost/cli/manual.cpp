#include "manual.h"

#include <algorithm>
#include <string>

#include "roff.h"
#include "tools/plughost/readers/number.h"

namespace plughost {

namespace {

// A usage line's words for the man page: options bold, arguments and the
// placeholders italic, brackets plain: "[--plugins DIR] COMMAND".
std::string roff_synopsis(std::string_view line) {
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t space = std::min(line.find(' ', at), line.size());
        std::string_view word = line.substr(at, space - at);
        at = space + 1;
        std::string open, close;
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

// The words of a bash list: "--font --scale -o --output".
std::string spellings(std::span<const Option> options) {
    std::string words;
    for (const Option& o : options) {
        if (o.hidden) {
            continue;
        }
        for (const std::string_view s : {o.name, o.alias}) {
            if (!s.empty()) {
                words += (words.empty() ? "" : " ") + std::string(s);
            }
        }
    }
    return words;
}

std::string bash_pattern(const Option& o) {
    return std::string(o.name) + (o.alias.empty() ? "" : "|" + std::string(o.alias));
}

// The completion of an option's argument, or of an operand.
std::string completer(Completion c) {
    switch (c) {
        case Completion::File:
            return "_plughost_files";
        case Completion::Folder:
            return "_plughost_folders";
        case Completion::Colour:
            return "_plughost_words \"$_plughost_colours\"";
        case Completion::None:
            break;
    }
    return "COMPREPLY=()";
}

// The top-level options that take a value, each of which the loop that
// finds the command steps over with its value: "            --plugins) ((i++)) ;;".
std::string top_level_value_skips() {
    std::string cases;
    for (const Option& o : top_level_options()) {
        if (!o.hidden && o.takes_value()) {
            cases += "            " + bash_pattern(o) + ") ((i++)) ;;\n";
        }
    }
    return cases;
}

void value_cases(std::ostream& out, std::span<const Option> options, const char* indent) {
    for (const Option& o : options) {
        if (!o.hidden && o.takes_value()) {
            out << indent << bash_pattern(o) << ") " << completer(o.completion) << "; return ;;\n";
        }
    }
}

}  // namespace

void write_man_page(std::ostream& out, std::span<const Command* const> commands, const ToolText& tool) {
    out << ".\\\" plughost(1), made by the build from plughost's own declarations of its commands.\n"
        << ".TH PLUGHOST 1 \"\" \"plughost " << tool.version << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << "plughost \\- load the eZ80 emulator's MMU and glyph plug-ins, check them and work with them\n"
        << ".SH SYNOPSIS\n";
    for (const std::string& line : top_level_synopses()) {
        out << ".SY plughost\n" << roff_synopsis(line) << "\n.YS\n";
    }
    for (const Command* c : commands) {
        const std::string line = synopsis(*c);
        const size_t space = line.find(' ');
        out << ".SY \"plughost " << roff(c->name) << "\"\n"
            << (space == std::string::npos ? "" : roff(line.substr(space + 1), true) + "\n") << ".YS\n";
    }
    out << ".SH DESCRIPTION\n";
    paragraphs(out, tool.description);
    out << ".PP\nThe commands:\n";
    for (const Command* c : commands) {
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
}

void write_bash_completion(std::ostream& out, std::span<const Command* const> commands) {
    std::string names;
    for (const Command* c : commands) {
        names += (names.empty() ? "" : " ") + std::string(c->name);
    }
    std::string colours;
    for (const readers::NamedColour& c : readers::kColourNames) {
        colours += (colours.empty() ? "" : " ") + std::string(c.name);
    }
    out << "# bash completion for plughost, made by the build from plughost's own\n"
           "# declarations of its commands and options.\n"
           "\n"
           "_plughost_colours='"
        << colours
        << "'\n"
           "\n"
           "_plughost_words() {\n"
           "    local IFS=$'\\n'\n"
           "    COMPREPLY=($(compgen -W \"${1// /$'\\n'}\" -- \"$cur\"))\n"
           "}\n"
           "_plughost_files() {\n"
           "    local IFS=$'\\n'\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "_plughost_folders() {\n"
           "    local IFS=$'\\n'\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "}\n"
           "\n"
           "_plughost() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command= i\n"
           "    # The command is the first word that is not an option or a top-level option's value.\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
        << top_level_value_skips()
        << "            -*) ;;\n"
           "            *) command=${COMP_WORDS[i]}; break ;;\n"
           "        esac\n"
           "    done\n"
           "    COMPREPLY=()\n"
           "    case $command in\n"
           "        '')\n"
           "            case $prev in\n";
    value_cases(out, top_level_options(), "                ");
    out << "            esac\n"
           "            _plughost_words \""
        << names << " help " << spellings(top_level_options())
        << "\" ;;\n"
           "        help)\n"
           "            [[ $prev == help ]] && _plughost_words \""
        << names << "\" ;;\n";
    for (const Command* c : commands) {
        out << "        " << c->name << ")\n"
            << "            case $prev in\n";
        value_cases(out, c->options, "                ");
        value_cases(out, common_options(), "                ");
        out << "            esac\n"
            << "            if [[ $cur == -* ]]; then\n"
            << "                _plughost_words \"" << spellings(c->options) << " " << spellings(common_options())
            << "\"\n"
            << "            else\n"
            << "                " << completer(c->operand_completion) << "\n"
            << "            fi ;;\n";
    }
    out << "    esac\n"
           "}\n"
           "complete -F _plughost plughost\n";
}

}  // namespace plughost
