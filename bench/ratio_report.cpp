#include "ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double to_nanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return value;
        case benchmark::kMicrosecond: return value * 1e3;
        case benchmark::kMillisecond: return value * 1e6;
        case benchmark::kSecond: return value * 1e9;
    }
    return value;
}

}  // namespace

benchmark::internal::Benchmark* with_min_statistic(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min",
                                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const std::string name = run.run_name.function_name;
        const bool min = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        if (run.run_type == Run::RT_Iteration ? from_min_[name] : !min) {
            continue;
        }
        nanoseconds_[name] = to_nanoseconds(run.GetAdjustedRealTime(), run.time_unit);
        from_min_[name] = min;
    }
}

void RatioReporter::print_table(const char* title, const char* reference_name, const char* item, RatioUnit unit,
                                const std::vector<RatioRow>& rows) const {
    std::FILE* out = stdout;
    std::fprintf(out, "\n%s\n", title);
    if (unit == RatioUnit::NanosecondsPerItem) {
        std::fprintf(out, "| %-40s | %18s | %18s | %7s |\n", "workload", (std::string("plug-in ns/") + item).c_str(),
                     (std::string(reference_name) + " ns/" + item).c_str(), "ratio");
    } else {
        std::fprintf(out, "| %-40s | %18s | %18s | %7s |\n", "workload",
                     (std::string("plug-in M") + item + "/s").c_str(),
                     (std::string(reference_name) + " M" + item + "/s").c_str(), "ratio");
    }
    std::fprintf(out, "|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(20, '-').c_str(),
                 std::string(20, '-').c_str(), std::string(9, '-').c_str());
    for (const RatioRow& row : rows) {
        const auto subject = nanoseconds_.find(row.subject);
        const auto reference = nanoseconds_.find(row.reference);
        if (subject == nanoseconds_.end() || reference == nanoseconds_.end()) {
            continue;
        }
        const double s = subject->second / row.items_per_iteration;
        const double r = reference->second / row.items_per_iteration;
        if (unit == RatioUnit::NanosecondsPerItem) {
            std::fprintf(out, "| %-40s | %18.2f | %18.2f | %6.2fx |\n", row.label.c_str(), s, r, s / r);
        } else {
            std::fprintf(out, "| %-40s | %18.1f | %18.1f | %6.2fx |\n", row.label.c_str(), 1e3 / s, 1e3 / r, s / r);
        }
    }
    std::fflush(out);
}

}  // namespace bench
