// The benchmarks' own command-line options, taken out of argv before the
// rest goes to Google Benchmark.
#pragma once

#include <string>

namespace bench {

// The built plug-ins are opened by file name from the --plugins folder and
// their exports found by name, as a host does it (contract::load_mmu,
// contract::load_glyph); a plug-in that does not load ends the program with
// the loader's reason and kPluginHint.
inline constexpr char kPluginHint[] = " (build it first, or pass --plugins=DIR)";

struct BenchOptions {
    std::string plugin_dir;  // --plugins=DIR: where libpagewarden.so and libglyphblit.so are
    std::string font_path;   // --font=PATH: an 8x8 PSF1 console font (.psf.gz)
    // --cold-iterations=N: iterations of each benchmark timed after the
    // eviction code; 0 or a bad number is an error.
    int cold_iterations = 500;
    // --short-eviction: only the eviction code's last blocks (cache_eviction.h).
    bool short_eviction = false;
};

// Removes --plugins=, --font=, --cold-iterations= and --short-eviction from
// argv; exits with
// status 2 on a bad --cold-iterations.  With --help, prints what they
// mean and leaves --help in place for Google Benchmark's own list.
BenchOptions take_bench_options(int* argc, char** argv, const char* about);

// The file of the plug-in called base (pagewarden, glyphblit) in the
// --plugins folder.
std::string plugin_path(const BenchOptions& options, const char* base);

}  // namespace bench
