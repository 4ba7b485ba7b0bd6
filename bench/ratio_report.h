// Google Benchmark's console output, followed by a table that sets each
// plug-in figure beside its floor or baseline from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioRow {
    std::string label;      // what the row measures
    std::string subject;    // benchmark name of the plug-in
    std::string reference;  // benchmark name of its floor or baseline
    double items_per_iteration;
};

// One workload measured warm (in a tight loop) and cold (after the
// eviction code), each beside its reference.
struct WarmColdRow {
    std::string label;
    std::string warm_subject, warm_reference;
    std::string cold_subject, cold_reference;
    double warm_items_per_iteration, cold_items_per_iteration;
};

enum class RatioUnit {
    NanosecondsPerItem,  // "ns/access"
    ItemsPerSecond,      // "glyphs/s", in millions
};

// Adds the fastest of the repetitions to a benchmark's statistics.  On a
// shared machine other work only ever slows a run down, so the fastest
// repetition is the steadiest figure to set beside another.
benchmark::internal::Benchmark* with_min_statistic(benchmark::internal::Benchmark* b);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints the table; rows whose benchmarks did not run are left out.
    void print_table(const char* title, const char* reference_name, const char* item, RatioUnit unit,
                     const std::vector<RatioRow>& rows) const;
    // The same in nanoseconds per item, warm and cold side by side.
    void print_warm_cold_table(const char* title, const char* reference_name, const char* item,
                               const std::vector<WarmColdRow>& rows) const;

    // Nanoseconds per item of a benchmark; false if it did not run.
    bool per_item(const std::string& name, double items, double* nanoseconds) const;

private:
    // Real time per iteration in nanoseconds, by benchmark name; the
    // fastest repetition wins over a single run.
    std::map<std::string, double> nanoseconds_;
    std::map<std::string, bool> from_min_;
};

}  // namespace bench
