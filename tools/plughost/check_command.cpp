// plughost check: the plug-ins' contract, check by check, against any
// library with the right exports.  The checks are the ones the project's
// own test suite runs.
#include <array>
#include <functional>
#include <iostream>
#include <sstream>

#include "checks.h"
#include "cli.h"
#include "commands.h"
#include "failure.h"
#include "isolated_run.h"
#include "plugins.h"

namespace plughost {

namespace {

constexpr const char* kHelp =
    "usage: plughost check [--mmu LIB] [--glyph LIB] [--verbose]\n"
    "\n"
    "Runs the plug-ins' contract against libraries that have their exports and\n"
    "prints one line per check: its name, pass or fail, and for a failure the\n"
    "rule and the first thing that differed.  With neither --mmu nor --glyph it\n"
    "checks the project's own plug-ins; with one of them, only that library.\n"
    "The checks are the ones the project's test suite runs.  Exit status: 0 when\n"
    "every check passes, 1 when one fails, 2 when a library cannot be used.\n"
    "Each check runs in a process of its own: a library that crashes or hangs\n"
    "fails that check, and the others still run.\n"
    "\n"
    "  --mmu LIB        an MMU plug-in (exports eZ80cpummuki, eZ80cpummuki_init)\n"
    "  --glyph LIB      a glyph plug-in (exports glyphblit)\n"
    "  --verbose        under a failing check, the whole report: every case\n"
    "                   that differed, with the expected and actual bus traces\n";

constexpr std::array kOptions{OptionSpec{"--mmu", true}, OptionSpec{"--glyph", true},
                              OptionSpec{"--verbose", false, "-v"}};

// With --verbose: enough of a failing check's report to see what differed,
// not pages of it.
constexpr size_t kDetailLines = 60;

// The first case that differed and how, on one line: a report starts with
// the case ("write through ... (address ...):") followed by what differed,
// where a trace difference leads with the call at which the traces part.
std::string first_difference(const std::string& failures) {
    std::istringstream lines(failures);
    std::string heading, detail;
    std::getline(lines, heading);
    if (!heading.empty() && heading.back() == ':') {
        std::getline(lines, detail);
    }
    return detail.empty() ? heading : heading + " " + detail;
}

struct Tally {
    size_t passed = 0;
    size_t failed = 0;
};

// Each check runs in a child process: a library that crashes or hangs fails
// that check and the run goes on.
constexpr unsigned kCheckTimeoutSeconds = 120;

std::string run_check_isolated(const std::function<std::string()>& check) {
    const IsolatedResult result = run_isolated(check, kCheckTimeoutSeconds);
    return result.finished ? result.output : "the library " + result.why + " during the check";
}

void report(std::string_view name, std::string_view rule, const std::string& failures, bool verbose, Tally& tally) {
    if (failures.empty()) {
        std::cout << "pass  " << name << "\n";
        ++tally.passed;
        return;
    }
    ++tally.failed;
    std::cout << "FAIL  " << name << ": " << rule << "; " << first_difference(failures) << "\n";
    if (!verbose) {
        return;
    }
    std::istringstream lines(failures);
    std::string line;
    size_t shown = 0, total = 0;
    while (std::getline(lines, line)) {
        if (shown < kDetailLines) {
            std::cout << "      " << line << "\n";
            ++shown;
        }
        ++total;
    }
    if (total > shown) {
        std::cout << "      ... " << (total - shown) << " more lines\n";
    }
}

}  // namespace

int run_check(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("check", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    if (!args.positionals.empty()) {
        throw Failure("plughost check: unexpected argument " + quoted(args.positionals[0]) +
                      " (name libraries with --mmu LIB and --glyph LIB)");
    }
    const bool either = args.has("--mmu") || args.has("--glyph");
    std::optional<std::string> mmu_path = args.value("--mmu");
    std::optional<std::string> glyph_path = args.value("--glyph");
    if (!either) {
        mmu_path = find_plugin(args.plugins_dir, "pagewarden");
        glyph_path = find_plugin(args.plugins_dir, "glyphblit");
    }
    // Load both first, so an unusable library stops the run before any check.
    std::optional<MmuPlugin> mmu;
    std::optional<GlyphPlugin> glyph;
    if (mmu_path) {
        mmu = load_mmu(*mmu_path);
    }
    if (glyph_path) {
        glyph = load_glyph(*glyph_path);
    }

    Tally tally;
    if (mmu) {
        const auto checks = contract::mmu_checks();
        std::cout << "MMU plug-in " << *mmu_path << ": " << checks.size() << " checks\n";
        for (const contract::MmuCheck& check : checks) {
            report(check.name, check.rule, run_check_isolated([&] { return check.run(mmu->exports); }),
                   args.has("--verbose"), tally);
        }
    }
    if (glyph) {
        const auto checks = contract::glyph_checks();
        std::cout << "glyph plug-in " << *glyph_path << ": " << checks.size() << " checks\n";
        for (const contract::GlyphCheck& check : checks) {
            report(check.name, check.rule, run_check_isolated([&] { return check.run(glyph->exports); }),
                   args.has("--verbose"), tally);
        }
    }
    const size_t total = tally.passed + tally.failed;
    if (tally.failed == 0) {
        std::cout << "all " << total << " checks pass\n";
        return kExitOk;
    }
    std::cout << tally.failed << " of " << total << " checks fail\n";
    return kExitChecksFailed;
}

}  // namespace plughost
