// plughost render's text layout at 1x, 2x and 4x the text: its cost must
// grow linearly, so the time per character stays flat across the sizes.
// Lines without a space are the hard case (each row is cut, not broken at
// a space), at the default 80 columns and at one column.
#include <benchmark/benchmark.h>

#include "tools/common/picture/text_layout.h"

namespace {

void lay_out_text(benchmark::State& state, char32_t fill, size_t columns) {
    const auto size = static_cast<size_t>(state.range(0));
    const std::u32string text(size, fill);
    const plughost::LayoutFits always = [](size_t, size_t) { return true; };
    for (auto _ : state) {
        auto rows = plughost::lay_out(text, columns, always);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void WithoutSpaces80(benchmark::State& state) { lay_out_text(state, U'a', 80); }
void WithoutSpaces1(benchmark::State& state) { lay_out_text(state, U'a', 1); }
void AllSpaces80(benchmark::State& state) { lay_out_text(state, U' ', 80); }

}  // namespace

BENCHMARK(WithoutSpaces80)->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(WithoutSpaces1)->Arg(200000)->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);
BENCHMARK(AllSpaces80)->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
