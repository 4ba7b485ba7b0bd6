// plughost-run's command line: one table of options that the parser, --help
// and the man page all read, so that they cannot say otherwise.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "machine.h"

namespace plughost_run {

inline constexpr int kExitDiffer = 1;  // --compare: the runs differ
inline constexpr int kExitUsage = 2;   // bad usage or input
inline constexpr int kExitFault = 3;   // the program faulted
inline constexpr int kExitLimit = 4;   // --max-instructions reached

enum class Mode { Paged, Flat, Compare };

struct Args {
    std::string program;
    Mode mode = Mode::Paged;
    MachineOptions machine;
    std::optional<std::string> mmu;
    std::optional<std::string> glyph;
    std::optional<std::string> plugins_dir;
    std::optional<std::string> png;
    std::optional<std::string> save_memory;
    bool json = false;
};

// The options, or nullopt when the line asked for --help, --version or a
// generated file, which is then written to out or to the file named.
// Throws plughost::Failure naming the bad option.
std::optional<Args> parse_args(int argc, char** argv, std::ostream& out);

}  // namespace plughost_run
