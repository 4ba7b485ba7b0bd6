// glyphblit painting whole 80x25 screens, beside a painter compiled into
// the benchmark that follows the painting rules literally; and painting one
// frame's text warm, in a tight loop, and cold, after the eviction code.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_options.h"
#include "cache_eviction.h"
#include "cold_timing.h"
#include "contract/plugin_exports.h"
#include "glyph_workloads.h"
#include "ratio_report.h"
#include "text_screen.h"

namespace {

using bench::GlyphWorkload;

// Each call gives the same bytes, which same_picture relies on when it compares two buffers.
std::vector<uint8_t> frame_buffer() {
    // A background that is not all one byte, so a wrong store shows.
    std::vector<uint8_t> pixels(size_t{bench::kScreenWidth} * bench::kScreenHeight * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 7u + 3u);
    }
    return pixels;
}

// Registration stores the workload pointer and the run comes later, so the workload must stay at
// its address until the benchmarks have finished.
void run(benchmark::State& state, glyphblit_fn fn, const GlyphWorkload* workload) {
    std::vector<uint8_t> pixels = frame_buffer();
    for (auto _ : state) {
        bench::run_glyph_workload(fn, pixels.data(), *workload, 1);
        // Makes the compiler treat the pixels as read here, so the stores count as used.
        benchmark::ClobberMemory();
    }
    // One item is one glyph: 500 iterations of a 40-cell frame count as 20000.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * workload->cells);
}

void run_cold(benchmark::State& state, glyphblit_fn fn, const GlyphWorkload* workload) {
    std::vector<uint8_t> pixels = frame_buffer();
    // The setup is empty because painting needs nothing reset: the same glyphs go over the same
    // buffer in each iteration.
    bench::time_after_eviction(
        state, [] {}, [&] { bench::run_glyph_workload(fn, pixels.data(), *workload, 1); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * workload->cells);
}

// The plug-in must paint what the baseline paints, or its figure means
// nothing.
bool same_picture(glyphblit_fn plugin, const GlyphWorkload& w) {
    std::vector<uint8_t> by_plugin = frame_buffer();
    std::vector<uint8_t> by_baseline = frame_buffer();
    bench::run_glyph_workload(plugin, by_plugin.data(), w, 1);
    bench::run_glyph_workload(bench::baseline_glyphblit, by_baseline.data(), w, 1);
    // Both buffers began equal and are compared whole, so a stray store anywhere in the buffer
    // counts as a difference, not just a wrong pixel inside a cell.
    if (by_plugin != by_baseline) {
        std::fprintf(stderr, "%s: the plug-in painted a different picture from the baseline\n", w.name);
        return false;
    }
    return true;
}

// The painting rules with a bounds test per pixel: what the plug-in must
// paint of a cell that lies partly outside the buffer.
void clipped_model(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                   int32_t code, int32_t color) {
    for (int32_t r = 0; r < 8; ++r) {
        const uint8_t b = font[8 * size_t(code) + size_t(r)];
        for (int32_t i = 0; i < 8; ++i) {
            // Widened to 64 bits before adding, so a position near the int32_t limits cannot
            // overflow, and the offset computed from px and py below is 64-bit too.
            const int64_t px = int64_t{x} + i, py = int64_t{y} + r;
            if ((b & (0x80u >> i)) && px >= 0 && px < width && py >= 0 && py < height) {
                uint8_t* p = pixels + ((height - 1 - py) * width + px) * 3;
                p[0] = static_cast<uint8_t>(color >> 16);
                p[1] = static_cast<uint8_t>(color >> 8);
                p[2] = static_cast<uint8_t>(color);
            }
        }
    }
}

// Every row byte in every row, at every cell position of a small buffer of
// odd width, inside it and partly or wholly outside, painted by the
// plug-in and by the model: the same bytes.
bool same_cells_everywhere(glyphblit_fn plugin) {
    // Neither side is a multiple of 8, and a row takes 37 x 3 = 111 bytes with no padding, so a
    // painter that assumes aligned or padded rows shows up.
    constexpr int32_t width = 37, height = 21;
    std::vector<uint8_t> font(256 * 8);
    for (size_t n = 0; n < 256; ++n) {
        for (size_t r = 0; r < 8; ++r) {
            // Within one row r the added term is constant, so the 256 codes give that row each
            // byte value exactly once. Code 1, row 2 holds 1 + 2 x 0x25 = 75.
            font[n * 8 + r] = static_cast<uint8_t>(n + r * 0x25u);
        }
    }
    for (int32_t code = 0; code < 256; ++code) {
        std::vector<uint8_t> by_plugin(size_t{width} * height * 3), by_model;
        for (size_t i = 0; i < by_plugin.size(); ++i) {
            by_plugin[i] = static_cast<uint8_t>(i * 13u + 5u);
        }
        by_model = by_plugin;
        // The three colour bytes grow by 1, 3 and 5 per code, so swapped channels show: code 1
        // gives 0x5A010305. The top byte is nonzero although the model ignores it, which checks
        // that the plug-in ignores it as well.
        const int32_t color = static_cast<int32_t>(0x5A000000u | (uint32_t(code) * 0x010305u));
        // Compared after every cell: a later cell would paint over a wrong byte.
        for (int32_t y = -9; y <= height + 1; ++y) {
            for (int32_t x = -9; x <= width + 1; ++x) {
                plugin(by_plugin.data(), font.data(), width, height, x, y, code, color);
                clipped_model(by_model.data(), font.data(), width, height, x, y, code, color);
                if (by_plugin != by_model) {
                    std::fprintf(stderr, "glyph %d at (%d, %d): the plug-in painted differently from the rules\n", code,
                                 x, y);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before Initialize and the check after it, which would report --plugins= and the
    // other local options as unrecognized.
    const bench::BenchOptions options =
        bench::take_bench_options(&argc, argv, "glyphblit_bench: the glyph plug-in beside a literal painter.");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }

    // The plug-in and font are declared ahead of the workloads and live to the end of main,
    // because the registered benchmarks keep using the painter's address and the glyph data.
    contract::LoadedGlyph plugin;
    bench::ConsoleFont font;
    std::string error;
    if (!contract::load_glyph(bench::plugin_path(options, "glyphblit"), &plugin, &error)) {
        std::fprintf(stderr, "glyphblit_bench: %s%s\n", error.c_str(), bench::kPluginHint);
        return 1;
    }
    if (!bench::load_console_font(options.font_path, &font, &error)) {
        std::fprintf(stderr, "glyphblit_bench: %s\n", error.c_str());
        return 1;
    }
    const contract::GlyphExports& glyph = plugin.exports;
    // The benchmarks are registered with the addresses of this vector's elements, so it must not
    // grow or go away before RunSpecifiedBenchmarks returns. The same holds for frames below.
    const std::vector<GlyphWorkload> workloads = bench::make_glyph_workloads(font);
    std::printf("text screen in %s: %.1f%% of the cell pixels set\n", options.font_path.c_str(),
                100.0 * bench::set_pixel_share(font, workloads.front().codes));

    // The painting checks come before any timing, and a mismatch ends the program with status 1,
    // so no figures are printed for a plug-in that paints wrongly.
    if (!same_cells_everywhere(glyph.blit)) {
        return 1;
    }
    std::vector<bench::RatioRow> rows;
    for (const GlyphWorkload& w : workloads) {
        if (!same_picture(glyph.blit, w)) {
            return 1;
        }
        // The row repeats the names used in registration, such as glyphblit/text-screen/plugin, so
        // a changed suffix must be changed in both places.
        const std::string base = std::string("glyphblit/") + w.name;
        bench::with_min_statistic(benchmark::RegisterBenchmark((base + "/plugin").c_str(), run, glyph.blit, &w));
        bench::with_min_statistic(
            benchmark::RegisterBenchmark((base + "/baseline").c_str(), run, bench::baseline_glyphblit, &w));
        rows.push_back({w.what, base + "/plugin", base + "/baseline", double(bench::kCells)});
    }

    const std::vector<GlyphWorkload> frames = bench::make_frame_workloads(font);
    std::vector<bench::WarmColdRow> frame_rows;
    for (const GlyphWorkload& w : frames) {
        if (!same_picture(glyph.blit, w)) {
            return 1;
        }
        const std::string base = std::string("glyphblit/") + w.name;
        // Both pairs must deduce to the same type, a C string and a painter pointer, for the
        // braced list to compile.
        for (const auto& [side, fn] :
             {std::pair{"/plugin", glyph.blit}, std::pair{"/baseline", &bench::baseline_glyphblit}}) {
            bench::with_min_statistic(benchmark::RegisterBenchmark((base + "/warm" + side).c_str(), run, fn, &w));
            // Every frame gets four benchmarks, warm and cold for each side. The cold ones have a
            // fixed iteration count, whereas the library picks the warm ones' count.
            bench::with_min_statistic(
                bench::cold_benchmark(benchmark::RegisterBenchmark((base + "/cold" + side).c_str(), run_cold, fn, &w),
                                      options.cold_iterations));
        }
        // The four names are plain strings told apart only by position: warm plug-in, warm
        // baseline, cold plug-in, cold baseline. A swap would compile and mislabel the figures.
        frame_rows.push_back({w.what, base + "/warm/plugin", base + "/warm/baseline", base + "/cold/plugin",
                              base + "/cold/baseline", double(w.cells), double(w.cells)});
    }
    // Describes the whole eviction code even under --short-eviction. The size prints as 0 KiB
    // where the assembler version is not built.
    std::printf("eviction code between frames: %zu KiB, %zu branches\n", bench::eviction_code_bytes() / 1024,
                bench::eviction_branches());

    // Registration above only queued the work. The benchmarks run here and report to this object,
    // so both tables have to be printed afterwards.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table("glyphblit, glyphs per second (ratio = plug-in time / baseline time)", "baseline", "glyphs",
                         bench::RatioUnit::ItemsPerSecond, rows);
    reporter.print_warm_cold_table(
        "glyphblit, one frame's text: warm in a loop, cold after the eviction code (ratio = plug-in / baseline)",
        "baseline", "glyph", frame_rows);
    benchmark::Shutdown();
    return 0;
}
