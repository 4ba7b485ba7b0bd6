// Timing a call as a host's next frame finds it: each iteration runs setup
// and the eviction code, untimed, then times body alone with the clock.
// Benchmarks that use it are registered through cold_benchmark().
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "cache_eviction.h"

namespace bench {

// A fixed number of iterations (BenchOptions::cold_iterations): the
// untimed eviction code costs far more than the timed call, so letting the
// library run to a minimum time would take minutes.
inline benchmark::internal::Benchmark* cold_benchmark(benchmark::internal::Benchmark* b, int iterations) {
    return b->UseManualTime()->Iterations(iterations);
}

template <class Setup, class Body>
void time_after_eviction(benchmark::State& state, Setup&& setup, Body&& body) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        setup();
        evict_caches();
        const Clock::time_point start = Clock::now();
        body();
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

}  // namespace bench
