// plughost(1) and the bash completion (bash_completion.h), made from the
// commands' declarations (cli.h) at build time, so that they say what
// --help says and the parser takes.  The build runs plughost with a hidden
// option to write each.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "tools/common/cli/bash_completion.h"
#include "tools/common/cli/cli.h"

namespace plughost {

// The man page in man(7) markup: NAME, SYNOPSIS, DESCRIPTION, OPTIONS, one
// subsection per command with its options and examples, EXIT STATUS, FILES.
// What plughost --help says of the whole tool.
struct ToolText {
    std::string_view description;  // paragraphs, as a Command's
    std::string_view exit_status;
    std::string_view version;
    // The .TH date, the release's: the latest changelog entry's, as the
    // build found it (man-page date, YYYY-MM-DD).
    std::string_view date;
    std::span<const Example> examples;
};

void write_man_page(std::ostream& out, std::span<const Command* const> commands, const ToolText& tool);

}  // namespace plughost
