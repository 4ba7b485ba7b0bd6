#include "bash_completion.h"

#include <algorithm>
#include <string>

#include "tools/common/readers/number.h"

namespace plughost {

namespace {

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

// The completion of an option's argument, or of an operand, by the
// functions the script defines under its prefix ("_plughost").
std::string completer(Completion c, const std::string& prefix = "_plughost") {
    switch (c) {
        case Completion::File:
            return prefix + "_files";
        case Completion::Folder:
            return prefix + "_folders";
        case Completion::Colour:
            return prefix + "_words \"$" + prefix + "_colours\"";
        case Completion::None:
            break;
    }
    return "COMPREPLY=()";
}

// The functions each completion calls, under its own prefix so that one
// tool's script never redefines another's: offering words, files, folders,
// and, where an option takes a COLOUR, the colour names.
void helper_functions(std::ostream& out, const std::string& prefix, bool colours) {
    if (colours) {
        std::string names;
        for (const readers::NamedColour& c : readers::kColourNames) {
            names += (names.empty() ? "" : " ") + std::string(c.name);
        }
        out << prefix << "_colours='" << names << "'\n\n";
    }
    out << prefix
        << "_words() {\n"
           "    local IFS=$'\\n'\n"
           "    COMPREPLY=($(compgen -W \"${1// /$'\\n'}\" -- \"$cur\"))\n"
           "}\n"
        << prefix
        << "_files() {\n"
           "    local IFS=$'\\n'\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
        << prefix
        << "_folders() {\n"
           "    local IFS=$'\\n'\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "}\n";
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

void value_cases(std::ostream& out, std::span<const Option> options, const char* indent,
                 const std::string& prefix = "_plughost") {
    for (const Option& o : options) {
        if (!o.hidden && o.takes_value()) {
            out << indent << bash_pattern(o) << ") " << completer(o.completion, prefix) << "; return ;;\n";
        }
    }
}

}  // namespace

void write_bash_completion(std::ostream& out, std::span<const Command* const> commands) {
    std::string names;
    for (const Command* c : commands) {
        names += (names.empty() ? "" : " ") + std::string(c->name);
    }
    out << "# bash completion for plughost, made by the build from plughost's own\n"
           "# declarations of its commands and options.\n"
           "\n";
    helper_functions(out, "_plughost", true);
    out << "\n"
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

void write_bash_completion(std::ostream& out, std::string_view tool, std::span<const Option> options,
                           Completion operand) {
    std::string prefix = "_" + std::string(tool);
    std::replace(prefix.begin(), prefix.end(), '-', '_');
    out << "# bash completion for " << tool << ", made by the build from " << tool
        << "'s own\n"
           "# declarations of its options.\n"
           "\n";
    helper_functions(out, prefix, std::any_of(options.begin(), options.end(), [](const Option& o) {
                         return !o.hidden && o.completion == Completion::Colour;
                     }));
    out << "\n"
        << prefix
        << "() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i\n"
           "    COMPREPLY=()\n"
           "    # After --, every word is an operand.\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
           "            "
        << completer(operand, prefix)
        << "\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "    case $prev in\n";
    value_cases(out, options, "        ", prefix);
    out << "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        "
        << prefix << "_words \"" << spellings(options)
        << "\"\n"
           "    else\n"
           "        "
        << completer(operand, prefix)
        << "\n"
           "    fi\n"
           "}\n"
           "complete -F "
        << prefix << " " << tool << "\n";
}

}  // namespace plughost
