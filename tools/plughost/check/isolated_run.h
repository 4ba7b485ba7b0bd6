// Runs pieces of work each in a child process of its own, several side by
// side, so that a library under test that exits, crashes or hangs takes
// down only that piece: plughost check reports it as a failing check, with
// the cause, and goes on with the rest.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "containment.h"

namespace plughost {

struct IsolatedJob {
    // What the child does; what it returns is its report.
    std::function<std::string()> work;
    // Where there is no fork (Windows): the arguments that start plughost
    // again to do the same work and print its report with write_report.
    std::vector<std::string> child_args;
};

struct IsolatedResult {
    // True only when the child sent its whole report, answered with the
    // run's secret, and then exited with status 0; anything else is a
    // failure, whatever it printed.
    bool reported = false;
    std::string output;  // the report, when there is one
    std::string why;     // how it ended, when not reported: "killed by SIGSEGV"
    // How long the work took: in the child, as it measured it, where it
    // reported and could; otherwise from its start to its end.
    double seconds = 0;
    // What the child ran under, as far as it got to say.
    std::vector<ContainmentPart> containment;
    // What its processes wrote on standard output and standard error, a
    // line for each that had any, escaped and bounded: "its process wrote
    // to standard error: '...'"; empty when they wrote nothing.
    std::string written;
};

// The most jobs run_isolated runs at once (plughost check -j): on Linux the
// signal handler's table of running process groups has this many slots.
inline constexpr unsigned kMostRunning = 1024;

// Runs every job, at most `parallel` at a time, each given timeout_seconds
// from its start before it and every process it started are killed.
// done(i, result) is called in the parent as each job ends, in the order
// they end.  No process a job started outlives the call.
void run_isolated(std::span<const IsolatedJob> jobs, unsigned parallel, unsigned timeout_seconds,
                  const std::function<void(size_t, IsolatedResult)>& done);

// The number of processors this process may run on.
unsigned available_processors();

}  // namespace plughost
