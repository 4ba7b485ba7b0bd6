// The subcommands, each declared in its own file with its options, help
// and examples (see cli/cli.h); main() dispatches to them by name.
#pragma once

#include <array>

#include "tools/common/cli/cli.h"

namespace plughost {

extern const Command demo_command;
extern const Command render_command;
extern const Command map_command;
extern const Command walk_command;
extern const Command check_command;

// In the order plughost --help lists them.
inline constexpr std::array<const Command*, 5> kCommands{&demo_command, &render_command, &map_command, &walk_command,
                                                         &check_command};

// Where the default console font is; the set-up installs it.
inline constexpr const char* kDefaultFont = PLUGHOST_DEFAULT_FONT;

}  // namespace plughost
