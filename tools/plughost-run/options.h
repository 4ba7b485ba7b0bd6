// plughost-run's command line: one table of options that the parser, --help
// and the man page all read, so that they cannot say otherwise.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "machine.h"

namespace plughost_run {

// The exit statuses, in the style of timeout(1): a program's own status
// passes through below 123, and plughost-run's own outcomes have their
// own statuses above it.  kExitText in options.cpp says the same for
// --help and the man page.
inline constexpr int kExitHighestPassed = 122;     // 0-122: the program's own status (HALT is 0)
inline constexpr int kExitHighStatus = 123;        // the program's status was 123 or more
inline constexpr int kExitTimeLimit = 124;         // --max-seconds ended the run
inline constexpr int kExitCannotStart = 125;       // a bad option, or an input that cannot be read or used
inline constexpr int kExitInstructionLimit = 126;  // --max-instructions ended the run
inline constexpr int kExitFault = 127;             // the program faulted
inline constexpr int kExitOutputFailed = 128;      // an output cannot be written
// A system resource ran out (memory, file descriptors): past every status
// a signal can give (128 + 64), so that it reads as neither.
inline constexpr int kExitResourceFailed = 200;
inline constexpr int kExitAgree = 0;   // --compare: the runs agree
inline constexpr int kExitDiffer = 1;  // --compare: the runs differ

// The most calls --trace keeps: its report is for reading, and its memory
// must not grow with the run.
inline constexpr uint32_t kTraceMost = 4096;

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
    // --max-seconds, when given.
    std::optional<double> max_seconds;
};

// The options, or nullopt when the line asked for --help, --version or a
// generated file, which is then written to out or to the file named.
// Throws plughost::Failure naming the bad option.
std::optional<Args> parse_args(int argc, char** argv, std::ostream& out);

}  // namespace plughost_run
