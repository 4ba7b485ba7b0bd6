// The bash completions of plughost and plughost-run, made from their option
// declarations (cli.h) at build time, so that they offer what --help lists
// and the parser takes.  The build runs each tool with a hidden option to
// write its own.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "cli.h"

namespace plughost {

// A bash script defining _plughost and registering it for plughost:
// commands, each command's options, and for an option's argument what its
// declaration says may go there (files, folders, colour names).
void write_bash_completion(std::ostream& out, std::span<const Command* const> commands);

// The same for a tool with one list of options and no commands: tool is
// its name ("plughost-run"), the function _tool with - as _
// (_plughost_run); operands are completed as operand says.
void write_bash_completion(std::ostream& out, std::string_view tool, std::span<const Option> options,
                           Completion operand);

}  // namespace plughost
