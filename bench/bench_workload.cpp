// Runs one benchmark workload a fixed number of times and nothing else, for
// counting instructions under callgrind (scripts/bench-counts): the same
// rings and screens as the timing benchmarks, through the plug-in or
// through its floor or baseline.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_options.h"
#include "contract/plugin_exports.h"
#include "flat_host.h"
#include "glyph_workloads.h"
#include "mmu_workloads.h"
#include "text_screen.h"

namespace {

constexpr const char* kUsage =
    "usage: bench_workload [--plugins=DIR] [--font=PATH] WORKLOAD SIDE ROUNDS\n"
    "       bench_workload --list\n"
    "\n"
    "Runs WORKLOAD ROUNDS times through SIDE and prints how many accesses or glyphs\n"
    "that was.  SIDE is plugin, or floor for a pagewarden workload, or baseline for\n"
    "a glyphblit one.  --list prints the workloads, one per line: plug-in, name,\n"
    "what it measures, the reference side.\n";

// Only prints and hands back the exit status: the caller must return it to end the program.
int fail(const std::string& message) {
    std::fprintf(stderr, "bench_workload: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before the options are taken, because take_bench_options would print the
    // benchmark programs' help and leave --help in argv, where it would count as an argument here.
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bench::BenchOptions options = bench::take_bench_options(&argc, argv, "");
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const bench::MmuWorkload& w : bench::mmu_workloads()) {
            std::printf("pagewarden\t%s\t%s\tfloor\n", w.name, w.what);
        }
        // An empty font will do, since only names and descriptions are printed. Listing therefore
        // works with neither a font file nor a built plug-in.
        bench::ConsoleFont none;
        for (const bench::GlyphWorkload& w : bench::make_glyph_workloads(none)) {
            std::printf("glyphblit\t%s\t%s\tbaseline\n", w.name, w.what);
        }
        return 0;
    }
    // The options are already gone from argv, so four means the program name and exactly WORKLOAD,
    // SIDE and ROUNDS.
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string name = argv[1], side = argv[2];
    char* end = nullptr;
    const unsigned long long rounds = std::strtoull(argv[3], &end, 10);
    // Refuses an empty argument, trailing text such as 10x, and zero rounds.
    if (!*argv[3] || *end || rounds == 0) {
        return fail("ROUNDS must be a positive number, not '" + std::string(argv[3]) + "'");
    }
    std::string error;

    // The workload's name decides which plug-in is opened, so counting a pagewarden workload needs
    // neither the glyph plug-in nor a font.
    if (const bench::MmuWorkload* w = bench::find_mmu_workload(name.c_str())) {
        contract::LoadedMmu mmu;
        if (!contract::load_mmu(bench::plugin_path(options, "pagewarden"), &mmu, &error)) {
            return fail(error + bench::kPluginHint);
        }
        bench::set_up_flat_host();
        // Done for the floor side too, so loading and binding the plug-in add their instructions
        // to the count whichever side runs.
        bench::bind_plugin(mmu.exports.init, mmu.exports.access);
        // Each workload carries its own floor function. Any other SIDE, baseline included, leaves
        // fn null and is reported below.
        pagewarden_access_fn fn = side == "plugin" ? mmu.exports.access : side == "floor" ? w->floor : nullptr;
        if (!fn) {
            return fail("SIDE for " + name + " is plugin or floor, not '" + side + "'");
        }
        bench::run_mmu_workload(fn, *w, rounds);
        std::printf("%llu\n", rounds * w->ring.size());
        return 0;
    }

    // Reached by every name that is not a pagewarden workload, misspelled ones too. The plug-in
    // and font are loaded before the name is looked up, so if either fails, that is the error
    // shown.
    contract::LoadedGlyph glyph;
    bench::ConsoleFont font;
    if (!contract::load_glyph(bench::plugin_path(options, "glyphblit"), &glyph, &error)) {
        return fail(error + bench::kPluginHint);
    }
    if (!bench::load_console_font(options.font_path, &font, &error)) {
        return fail(error);
    }
    // The list is a temporary that lives as long as the loop, and its entries may point into font,
    // so the chosen workload is run inside the loop.
    for (const bench::GlyphWorkload& w : bench::make_glyph_workloads(font)) {
        if (name != w.name) {
            continue;
        }
        glyphblit_fn fn = side == "plugin"     ? glyph.exports.blit
                          : side == "baseline" ? bench::baseline_glyphblit
                                               : nullptr;
        if (!fn) {
            return fail("SIDE for " + name + " is plugin or baseline, not '" + side + "'");
        }
        // Three bytes per pixel, 640 x 200 x 3 = 384000 in all, zeroed. The size_t operand keeps
        // the product out of int.
        std::vector<uint8_t> pixels(size_t{bench::kScreenWidth} * bench::kScreenHeight * 3);
        bench::run_glyph_workload(fn, pixels.data(), w, rounds);
        // These workloads leave their cell count at the default, kCells, so 3 rounds print 6000.
        std::printf("%llu\n", rounds * static_cast<unsigned long long>(bench::kCells));
        return 0;
    }
    return fail("no workload named '" + name + "' (see --list)");
}
