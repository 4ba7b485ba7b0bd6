/*
 * Sorts the command line in one pass: options the benchmarks know are taken into a BenchOptions
 * value, and the remaining arguments are packed down in argv for the next parser. The finished
 * value then supplies the folder from which plug-in paths are built. One option also acts at once,
 * by setting the eviction code's own global flag, so no later step has to pass it on.
 */
#include "bench_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cache_eviction.h"
#include "hostkit/plugin_library.h"

namespace bench {

BenchOptions take_bench_options(int* argc, char** argv, const char* about) {
    BenchOptions options{EZ80_BENCH_PLUGIN_DIR, EZ80_BENCH_CONSOLE_FONT};
    // argv[0] stays in place. Since kept never exceeds i, the packing below overwrites only slots
    // already read.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--plugins=", 10) == 0) {
            options.plugin_dir = arg + 10;
        } else if (std::strncmp(arg, "--font=", 7) == 0) {
            options.font_path = arg + 7;
        } else if (std::strncmp(arg, "--cold-iterations=", 18) == 0) {
            char* end = nullptr;
            const long n = std::strtol(arg + 18, &end, 10);
            // An empty value and trailing text such as 12x are refused. strtol clamps an
            // overflowing number to the limits of long, which the range test catches, so errno
            // need not be read and the cast to int loses nothing.
            if (!arg[18] || *end || n < 1 || n > 1000000) {
                std::fprintf(stderr, "--cold-iterations takes a number from 1 to 1000000, not '%s'\n", arg + 18);
                std::exit(2);
            }
            options.cold_iterations = static_cast<int>(n);
        } else if (std::strcmp(arg, "--short-eviction") == 0) {
            options.short_eviction = true;
            use_short_eviction();
        } else {
            // The defaults shown are the values parsed so far, so a --plugins= given before --help
            // appears as the default, and one given after it does not.
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                std::printf(
                    "%s\n\n"
                    "  --plugins=DIR  load the plug-ins from DIR (default %s)\n"
                    "  --font=PATH    8x8 PSF1 console font for the text screen (default %s)\n"
                    "  --cold-iterations=N  iterations of each benchmark timed after the eviction\n"
                    "                 code (default %d)\n"
                    "  --short-eviction  run only the eviction code's last blocks: a smoke test of\n"
                    "                 the cold benchmarks, whose figures then mean nothing\n\n"
                    "After the benchmarks a table sets each plug-in figure beside its floor or\n"
                    "baseline.  Google Benchmark's options follow.\n\n",
                    about, options.plugin_dir.c_str(), options.font_path.c_str(), options.cold_iterations);
            }
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return options;
}

std::string plugin_path(const BenchOptions& options, const char* base) {
    return options.plugin_dir + "/" + hostkit::plugin_file_name(base);
}

}  // namespace bench
