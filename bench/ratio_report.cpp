#include "ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double to_nanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value;
        case benchmark::kMicrosecond:
            return value * 1e3;
        case benchmark::kMillisecond:
            return value * 1e6;
        case benchmark::kSecond:
            return value * 1e9;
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
        double s = 0, r = 0;
        if (!per_item(row.subject, row.items_per_iteration, &s) ||
            !per_item(row.reference, row.items_per_iteration, &r)) {
            continue;
        }
        if (unit == RatioUnit::NanosecondsPerItem) {
            std::fprintf(out, "| %-40s | %18.2f | %18.2f | %6.2fx |\n", row.label.c_str(), s, r, s / r);
        } else {
            std::fprintf(out, "| %-40s | %18.1f | %18.1f | %6.2fx |\n", row.label.c_str(), 1e3 / s, 1e3 / r, s / r);
        }
    }
    std::fflush(out);
}

void RatioReporter::print_warm_cold_table(const char* title, const char* reference_name, const char* item,
                                          const std::vector<WarmColdRow>& rows) const {
    std::FILE* out = stdout;
    const std::string plugin = std::string("plug-in ns/") + item;
    const std::string reference = std::string(reference_name) + " ns/" + item;
    std::fprintf(out, "\n%s\n", title);
    std::fprintf(out, "| %-32s | %18s | %18s | %7s | %18s | %18s | %7s |\n", "workload", ("warm " + plugin).c_str(),
                 ("warm " + reference).c_str(), "ratio", ("cold " + plugin).c_str(), ("cold " + reference).c_str(),
                 "ratio");
    std::fprintf(out, "|%s|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(20, '-').c_str(),
                 std::string(20, '-').c_str(), std::string(9, '-').c_str(), std::string(20, '-').c_str(),
                 std::string(20, '-').c_str(), std::string(9, '-').c_str());
    for (const WarmColdRow& row : rows) {
        double ws = 0, wr = 0, cs = 0, cr = 0;
        const double wn = row.warm_items_per_iteration, cn = row.cold_items_per_iteration;
        if (!per_item(row.warm_subject, wn, &ws) || !per_item(row.warm_reference, wn, &wr) ||
            !per_item(row.cold_subject, cn, &cs) || !per_item(row.cold_reference, cn, &cr)) {
            continue;
        }
        std::fprintf(out, "| %-32s | %18.2f | %18.2f | %6.2fx | %18.2f | %18.2f | %6.2fx |\n", row.label.c_str(), ws,
                     wr, ws / wr, cs, cr, cs / cr);
    }
    std::fflush(out);
}

bool RatioReporter::per_item(const std::string& name, double items, double* nanoseconds) const {
    const auto found = nanoseconds_.find(name);
    if (found == nanoseconds_.end()) {
        return false;
    }
    *nanoseconds = found->second / items;
    return true;
}

}  // namespace bench
