// A check's report channel, the same on every platform: the child sends
// its report framed with its length, then, once the parent has seen the
// whole report and sent it a secret, the answer for that secret.  The
// parent judges the child from what came and how it ended.
#pragma once

#include <cstddef>
#include <string>

#include "isolated_run.h"

namespace plughost {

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

}  // namespace plughost
