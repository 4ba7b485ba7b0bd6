// --help's text, made from the declarations: the usage line, the
// description wrapped, each option with its range and default, the colour
// names, the examples.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "failure.h"
#include "tools/common/readers/number.h"

namespace plughost {

namespace {

// The indent counts towards these columns; 79 keeps a line off the edge of an 80-column terminal.
constexpr size_t kWidth = 79;

std::string range_text(const Range& range) { return readers::range_text(range.least, range.most, range.hex); }

}  // namespace

// Goes over the options twice, since the help column has to be known before the first label is
// printed.
void print_options(std::ostream& out, std::span<const Option* const> shown) {
    size_t column = 0;
    for (const Option* o : shown) {
        column = std::max(column, option_label(*o).size());
    }
    // Two spaces stand before a label and at least two after it, hence the 4. The cap keeps one
    // long label from pushing all the help to the right: with a widest label of 30 the column is
    // 22, a label of 18 still shares its line, and one of 19 gets a line of its own with its help
    // below.
    column = std::min<size_t>(column, 18) + 4;
    for (const Option* o : shown) {
        const std::string text = option_help(*o);
        std::string label = "  " + option_label(*o);
        const std::string body = wrapped(text, column, kWidth);
        if (label.size() + 2 > column) {
            out << label << "\n" << body;
            continue;
        }
        label.resize(column, ' ');
        // wrapped indents the first line too; the padded label takes the place of that indent, so
        // it is cut off here.
        out << label << body.substr(column);
    }
}

void print_examples(std::ostream& out, std::span<const Example> examples) {
    for (const Example& e : examples) {
        out << "  " << e.command << "\n" << wrapped(e.what, 6, kWidth);
    }
}

std::string colour_name_list() {
    std::string list;
    for (const readers::NamedColour& c : readers::kColourNames) {
        list += (list.empty() ? "" : ", ") + std::string(c.name);
    }
    return list;
}

std::string option_help(const Option& option) {
    std::string text(option.help);
    if (option.range.declared()) {
        text += ", " + range_text(option.range);
    }
    if (!option.default_value.empty() || !option.default_note.empty()) {
        text += " (default: " + std::string(option.default_value.empty() ? option.default_note : option.default_value) +
                ")";
    }
    return text;
}

int print_command_help(const Command& command) {
    print_help(std::cout, command);
    return kExitOk;
}

std::string option_label(const Option& option) {
    // The short spelling first: "-o, --output F", "-v, --verbose".
    std::string_view first = option.name, second = option.alias;
    // Strictly shorter, so two spellings of the same length keep their declared order.
    if (!second.empty() && second.size() < first.size()) {
        std::swap(first, second);
    }
    std::string label(first);
    if (!second.empty()) {
        label += ", " + std::string(second);
    }
    if (option.takes_value()) {
        label += " " + std::string(option.argument);
    }
    return label;
}

std::string synopsis(const Command& command) {
    std::string line(command.name);
    // Uses the main spelling alone, and leaves out the common options, which print_help lists
    // further down.
    for (const Option& o : command.options) {
        if (o.hidden) {
            continue;
        }
        const std::string spelled = std::string(o.name) + (o.takes_value() ? " " + std::string(o.argument) : "");
        line += o.required ? " " + spelled : " [" + spelled + "]";
    }
    if (!command.operands.empty()) {
        line += " " + std::string(command.operands);
    }
    return line;
}

std::string wrapped(std::string_view text, size_t indent, size_t width) {
    std::string out, line;
    const auto flush = [&] {
        if (!line.empty()) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
    };
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const std::string_view word = text.substr(at, space == std::string_view::npos ? text.npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        // Two spaces in a row give an empty word. Only spaces part words: a newline stays inside
        // its word.
        if (word.empty()) {
            continue;
        }
        // The 1 is the space before the word: with indent 6 and width 79 a line holds 73
        // characters. An empty line is not flushed, so an overlong word is put down whole.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            flush();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    flush();
    return out;
}

void print_help(std::ostream& out, const Command& command) {
    // The usage line wraps under its first option, as the words allow.
    const std::string usage = synopsis(command);
    // The width of what stands before the first option, for render 16 + 6 + 1 = 23: continuation
    // lines start there, and the first line's indent is cut off to make room for the prefix.
    const size_t hang = std::string_view("usage: plughost ").size() + command.name.size() + 1;
    const std::string rest = usage.substr(command.name.size() + 1);
    const std::string lines = wrapped(rest, hang, kWidth);
    out << "usage: plughost " << command.name << " " << lines.substr(hang);

    for (size_t at = 0; at < command.description.size();) {
        // After the last paragraph find gives npos, which min turns into the size; end + 2 then
        // ends the loop.
        const size_t end = std::min(command.description.find("\n\n", at), command.description.size());
        out << "\n" << wrapped(command.description.substr(at, end - at), 0, kWidth);
        at = end + 2;
    }

    std::vector<const Option*> shown;
    // The pointers lead to the options behind the spans, not to the spans copied into this list,
    // so they outlast the loop.
    for (const std::span<const Option> list : {command.options, common_options()}) {
        for (const Option& o : list) {
            if (!o.hidden) {
                shown.push_back(&o);
            }
        }
    }
    out << "\noptions:\n";
    print_options(out, shown);
    if (std::any_of(shown.begin(), shown.end(), [](const Option* o) { return o->completion == Completion::Colour; })) {
        out << "\ncolour names:\n" << wrapped(colour_name_list(), 2, kWidth);
    }
    if (!command.examples.empty()) {
        out << "\nexamples:\n";
        print_examples(out, command.examples);
    }
}

}  // namespace plughost
