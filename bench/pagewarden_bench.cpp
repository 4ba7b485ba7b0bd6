// pagewarden's translated access and control-register access, each beside
// its floor: the same ring of accesses through the built plug-in and
// through host code that makes the same bus calls and nothing else; and an
// access as the first of a frame finds the caches, after the eviction code.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_options.h"
#include "cold_timing.h"
#include "contract/plugin_exports.h"
#include "flat_host.h"
#include "hostkit/plugin_library.h"
#include "mmu_workloads.h"
#include "ratio_report.h"

namespace {

using bench::MmuWorkload;

void run(benchmark::State& state, pagewarden_access_fn fn, const MmuWorkload* workload) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::run_mmu_workload(fn, *workload, 1));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(workload->ring.size()));
}

// One access, the ring's first, after the eviction code.  A first access
// gets its accessed bit cleared again before the eviction, as the host
// would have it.
void run_cold(benchmark::State& state, pagewarden_access_fn fn, const MmuWorkload* workload) {
    const bench::MmuAccess a = workload->ring.front();
    uint32_t fold = 0;
    bench::time_after_eviction(
        state,
        [&] {
            if (workload->first_access) {
                bench::flat_host.memory[a.entry_at] =
                    static_cast<uint8_t>(bench::flat_host.memory[a.entry_at] & ~PG_ACCESSED);
            }
        },
        [&] { fold += fn(a.address, workload->data, workload->flags); });
    benchmark::DoNotOptimize(fold);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The clock's own share of every cold figure: nothing timed after the
// eviction code.
void run_clock_alone(benchmark::State& state) {
    bench::time_after_eviction(
        state, [] {}, [] {});
}

// The plug-in and its floor must see the same traffic's effects: the same
// fold of results and the same number of faults.  A benchmark of a path the
// plug-in does not take would measure nothing.
bool same_outcome(pagewarden_access_fn plugin, const MmuWorkload& w) {
    bench::flat_host.faults = 0;
    const uint32_t by_plugin = bench::run_mmu_workload(plugin, w, 1);
    const uint32_t plugin_faults = bench::flat_host.faults;
    bench::flat_host.faults = 0;
    const uint32_t by_floor = bench::run_mmu_workload(w.floor, w, 1);
    const uint32_t floor_faults = bench::flat_host.faults;
    if (by_plugin != by_floor || plugin_faults != floor_faults) {
        std::fprintf(stderr, "%s: the plug-in gave %08x with %u faults, its floor %08x with %u faults\n", w.name,
                     by_plugin, plugin_faults, by_floor, floor_faults);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::BenchOptions options =
        bench::take_bench_options(&argc, argv, "pagewarden_bench: the MMU plug-in's accesses beside their floor.");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }

    contract::LoadedMmu plugin;
    std::string error;
    if (!contract::load_mmu(bench::plugin_path(options, "pagewarden"), &plugin, &error)) {
        std::fprintf(stderr, "pagewarden_bench: %s%s\n", error.c_str(), bench::kPluginHint);
        return 1;
    }
    const contract::MmuExports& mmu = plugin.exports;
    bench::set_up_flat_host();
    bench::bind_plugin(mmu.init, mmu.access);

    std::vector<bench::RatioRow> rows;
    for (const MmuWorkload& w : bench::mmu_workloads()) {
        if (!same_outcome(mmu.access, w)) {
            return 1;
        }
        const std::string base = std::string("pagewarden/") + w.name;
        bench::with_min_statistic(benchmark::RegisterBenchmark((base + "/plugin").c_str(), run, mmu.access, &w));
        bench::with_min_statistic(benchmark::RegisterBenchmark((base + "/floor").c_str(), run, w.floor, &w));
        rows.push_back({w.what, base + "/plugin", base + "/floor", double(w.ring.size())});
    }

    // The floors once more, loaded as a library like the plug-in.
    hostkit::PluginLibrary floor_library = hostkit::PluginLibrary::open(EZ80_BENCH_FLOOR_LIBRARY, &error);
    const auto bind_floor =
        floor_library.function<void(PAGEWARDEN_CALL*)(uint32_t, busfn, faultfn)>("bench_floor_bind", &error);
    if (!bind_floor) {
        std::fprintf(stderr, "pagewarden_bench: %s\n", error.c_str());
        return 1;
    }
    bind_floor(bench::kDirbase, bench::flat_bus, bench::flat_fault);
    const struct {
        const char* workload;
        const char* floor;
    } loaded_floors[] = {
        {"hot-read", "bench_floor_mapped"},           {"hot-write", "bench_floor_mapped"},
        {"first-access", "bench_floor_first_access"}, {"directory-miss", "bench_floor_directory_miss"},
        {"table-miss", "bench_floor_table_miss"},
    };
    for (const auto& loaded : loaded_floors) {
        const auto floor = floor_library.function<pagewarden_access_fn>(loaded.floor, &error);
        if (!floor) {
            std::fprintf(stderr, "pagewarden_bench: %s\n", error.c_str());
            return 1;
        }
        const MmuWorkload& w = *bench::find_mmu_workload(loaded.workload);
        const std::string base = std::string("pagewarden/") + w.name;
        bench::with_min_statistic(benchmark::RegisterBenchmark((base + "/floor-library").c_str(), run, floor, &w));
        rows.push_back({std::string(w.what) + ", library floor", base + "/plugin", base + "/floor-library",
                        double(w.ring.size())});
    }

    std::vector<bench::WarmColdRow> cold_rows;
    for (const char* name : {"hot-read", "first-access"}) {
        const MmuWorkload& w = *bench::find_mmu_workload(name);
        const std::string base = std::string("pagewarden/") + w.name;
        for (const auto& [side, fn] : {std::pair{"/cold/plugin", mmu.access}, std::pair{"/cold/floor", w.floor}}) {
            bench::with_min_statistic(bench::cold_benchmark(
                benchmark::RegisterBenchmark((base + side).c_str(), run_cold, fn, &w), options.cold_iterations));
        }
        cold_rows.push_back({w.what, base + "/plugin", base + "/floor", base + "/cold/plugin", base + "/cold/floor",
                             double(w.ring.size()), 1.0});
    }
    bench::with_min_statistic(bench::cold_benchmark(
        benchmark::RegisterBenchmark("pagewarden/clock-alone/cold", run_clock_alone), options.cold_iterations));

    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table("pagewarden, time per access (ratio = plug-in / floor)", "floor", "access",
                         bench::RatioUnit::NanosecondsPerItem, rows);
    reporter.print_warm_cold_table(
        "pagewarden, warm in a loop and cold: a frame's first access, after the eviction code (ratio = plug-in / "
        "floor)",
        "floor", "access", cold_rows);
    double clock = 0;
    if (reporter.per_item("pagewarden/clock-alone/cold", 1.0, &clock)) {
        std::printf("the clock's own share of each cold figure: %.2f ns\n", clock);
    }
    benchmark::Shutdown();
    return 0;
}
