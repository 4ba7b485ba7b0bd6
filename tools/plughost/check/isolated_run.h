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
};

// Runs every job, at most `parallel` at a time, each given timeout_seconds
// from its start before it and every process it started are killed.
// done(i, result) is called in the parent as each job ends, in the order
// they end.  No process a job started outlives the call.
void run_isolated(std::span<const IsolatedJob> jobs, unsigned parallel, unsigned timeout_seconds,
                  const std::function<void(size_t, IsolatedResult)>& done);

// The number of processors this process may run on.
unsigned available_processors();

// The most a check's report may hold, header and answer included: many
// times the largest a check makes (a few hundred kilobytes, with every
// case's calls), and little enough that plughost's memory stays small
// whatever a library writes: at most this much per check running.  A child
// that sends more fails, with flooded_reason(), and is ended at once.
constexpr size_t kMostReportBytes = size_t{1} << 20;
std::string flooded_reason();

// A report as the parent reads it: a header with its length, then the text,
// so that a report cut short is told from a whole one.
std::string frame_report(const std::string& text);

// What the child sends once it has read the secret, which the parent makes
// up only when the whole report has come: a library that writes a report of
// its own on every descriptor it holds cannot know it.
std::string secret_answer(const std::string& secret);

// The parent's side: true, with the text, when bytes hold exactly one whole
// report followed by the answer for secret.  With an empty secret, true
// when bytes start with one whole report, whatever follows (the parent
// asking whether to send the secret yet).
bool parse_report(const std::string& bytes, const std::string& secret, std::string* text);

// The parent's verdict on a child that has ended, from what it sent: it
// reported only when bytes hold its whole report and the answer for secret
// (sent only once the report came) and it then exited cleanly.  ending says
// how it ended ("killed by SIGSEGV"), for the reasons it did not.
IsolatedResult judge_child(const std::string& bytes, const std::string& secret, bool timed_out, bool exited_cleanly,
                           const std::string& ending, unsigned timeout_seconds);

// A child's ending with the case it was on, when it ended before
// reporting or hung: "killed by SIGSEGV before reporting, in case 'x',
// during eZ80cpummuki(...)".  why itself when the child reported first
// (the case it last noted says nothing of the ending then) or noted none.
std::string with_case(const std::string& why, const std::string& during);

// A fresh secret for one child: random, as hex.
std::string new_secret();

// new_secret's random bytes as the text sent: lower-case hex.
std::string secret_text(std::span<const unsigned char> bytes);

// plughost started again as a child (Windows): from here on what the
// library prints goes to standard error, a crash ends the process at once
// with no debugger, and write_report sends the report to the parent, reads
// the secret from standard input and answers with it.  board names the
// memory the parent shares for the case in progress (--case-board), or is
// empty.
void enter_child_mode(const std::string& board);
void write_report(const std::string& text);

}  // namespace plughost
