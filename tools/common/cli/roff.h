// man(7) markup for the man pages the tools write from their option
// declarations (cli.h): plughost(1) and plughost-run(1) escape text and
// list options the same way.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli.h"

namespace plughost {

// Text for roff: a backslash is written \e, a line never starts with a
// control character, and a dash that starts a word (an option) is \- so
// that it stays a dash a reader can copy, not a hyphen; every_dash makes
// every dash one, for option names and command lines.
std::string roff(std::string_view text, bool every_dash = false);

// "-o, --output FILE" as bold spellings and an italic argument.
std::string roff_label(const Option& o);

// The options not hidden, each a .TP paragraph: the label, then the help
// with its range and default.
void man_options(std::ostream& out, std::span<const Option> options);

}  // namespace plughost
