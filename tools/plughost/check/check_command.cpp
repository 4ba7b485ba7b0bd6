// plughost check: the plug-ins' contract, check by check, against any
// library with the right exports.  The checks are the ones the project's
// own test suite runs.  Each check, and the first loading of each library,
// runs in a process of its own, so a library that exits, crashes or hangs
// fails with that cause and the rest still run.
#include <algorithm>
#include <array>
#include <iostream>

#include "check_list.h"
#include "check_report.h"
#include "check_selection.h"
#include "child_mode.h"
#include "document_output.h"
#include "file_digest.h"
#include "hostkit/hex_text.h"
#include "isolated_run.h"
#include "json_report.h"
#include "junit_report.h"
#include "report_codec.h"
#include "text_report.h"
#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/output_file.h"
#include "tools/common/cli/plugins.h"
#include "tools/common/readers/input_error.h"
#include "tools/common/readers/number.h"
#include "tools/plughost/commands.h"

namespace plughost {

namespace {

constexpr auto kOptions = options_of<CheckOptions>(std::array{
    Option{.name = "--mmu",
           .argument = "LIB",
           .help = "an MMU plug-in (exports eZ80cpummuki, eZ80cpummuki_init)",
           .completion = Completion::File,
           .into = member<&CheckOptions::mmu>},
    Option{.name = "--glyph",
           .argument = "LIB",
           .help = "a glyph plug-in (exports glyphblit)",
           .completion = Completion::File,
           .into = member<&CheckOptions::glyph>},
    Option{.name = "--strict",
           .argument = {},
           .help = "hold the library to this project's choices as well: a warning fails",
           .into = member<&CheckOptions::strict>},
    Option{.name = "--list",
           .argument = {},
           .help = "name each check with its scope and rule, one a line, and run none",
           .into = member<&CheckOptions::list>},
    Option{
        .name = "--only", .argument = "NAME,...", .help = "run only these checks", .into = member<&CheckOptions::only>},
    Option{.name = "--skip",
           .argument = "NAME,...",
           .help = "run all but these checks",
           .into = member<&CheckOptions::skip>},
    Option{.name = "--timeout",
           .argument = "SECONDS",
           .help = "end a check that takes longer, and fail it",
           // Fits the slowest check under valgrind memcheck on a two-core
           // machine that runs other tests beside it, with room to spare.
           .default_value = "300",
           .range = {1, 86400},
           .into = member<&CheckOptions::timeout>},
    Option{.name = "-j",
           .argument = "N",
           .help = "run N checks side by side",
           .default_note = "one per processor",
           .alias = "--jobs",
           .range = {1, kMostRunning},
           .into = member<&CheckOptions::jobs>},
    Option{.name = "--in-process",
           .argument = {},
           .help = "run every check in this one process, one after another, with no time limit: for a debugger",
           .into = member<&CheckOptions::in_process>},
    Option{.name = "--only-failed",
           .argument = {},
           .help = "print, and put in --json and --junit, only the checks that fail or warn",
           .into = member<&CheckOptions::only_failed>},
    Option{.name = "--verbose",
           .argument = {},
           .help = "under a failing check, every case that differed, not only the first (past 64, their count)",
           .alias = "-v",
           .into = member<&CheckOptions::verbose>},
    Option{.name = "--junit",
           .argument = "FILE",
           .help = "also write the results to FILE as JUnit XML",
           .completion = Completion::File,
           .into = member<&CheckOptions::junit>},
    Option{.name = "--json",
           .argument = {},
           .help = "print the results as one JSON document instead of lines; a failed MMU check carries the expected "
                   "calls and the library's, in the order made",
           .into = member<&CheckOptions::json>},
    // How check starts each of its child processes: KIND:NAME, one check.
    Option{.name = "--run-one",
           .argument = "KIND:NAME",
           .help = "run one check and report",
           .hidden = true,
           .into = member<&CheckOptions::run_one>},
    // Where such a child notes the case it is on (Windows: a named mapping).
    Option{.name = "--case-board",
           .argument = "NAME",
           .help = "note the case in progress there",
           .hidden = true,
           .into = member<&CheckOptions::case_board>},
});

constexpr std::array kExamples{
    Example{"plughost check", "checks the project's own plug-ins"},
    Example{"plughost check --mmu ./libmymmu.so", "checks one MMU plug-in of your own"},
    Example{"plughost check --glyph ./libmyglyph.so --only-failed --junit report.xml",
            "checks a glyph plug-in, prints only what fails and writes a JUnit report for CI"},
};

constexpr std::string_view kLoadCheck = "load";
constexpr std::string_view kLoadRule = "the library loads and has its exports";

std::vector<std::string> child_args(const Subject& s, std::string_view check) {
    return {"check", s.kind == PluginKind::Mmu ? "--mmu" : "--glyph", s.path, "--run-one",
            std::string(kind_word(s.kind)) + ":" + std::string(check)};
}

IsolatedResult run_in_process(const IsolatedJob& job) {
    IsolatedResult result;
    try {
        result.output = job.work();
        result.reported = true;
    } catch (const std::exception& e) {
        result.why = std::string("the check itself failed: ") + e.what();
    }
    return result;
}

// Runs jobs in child processes, or here with --in-process; what each child
// ran under is merged into containment.
void run_jobs(const CheckOptions& args, const std::vector<IsolatedJob>& jobs, std::vector<ContainmentPart>& containment,
              const std::function<void(size_t, IsolatedResult)>& done) {
    if (args.in_process) {
        merge_containment(containment, {{"a process per check", "--in-process runs every check in plughost's own"}});
        for (size_t i = 0; i < jobs.size(); ++i) {
            done(i, run_in_process(jobs[i]));
        }
        return;
    }
    const unsigned timeout = args.timeout;
    const unsigned parallel = args.jobs ? *args.jobs : available_processors();
    run_isolated(jobs, parallel, timeout, [&](size_t i, IsolatedResult r) {
        merge_containment(containment, r.containment);
        done(i, std::move(r));
    });
}

// What a load failure is: why, and what its processes printed.
struct LoadFailure {
    std::string why;  // empty: it loaded
    std::string written;
};

// Loads each library in a child first: one that cannot be loaded at all is
// bad input, with the loader's message; one whose loading exits, crashes or
// hangs is a failure.  Returns, per subject, the failure or none.  What a
// child sends may hold any bytes its library chose, so it is made safe for
// a terminal as it comes.
std::vector<LoadFailure> probe(const CheckOptions& args, const std::vector<Subject>& subjects,
                               std::vector<ContainmentPart>& containment) {
    std::vector<IsolatedJob> jobs;
    for (const Subject& s : subjects) {
        jobs.push_back({[s] { return probe_library(s.kind, s.path); }, child_args(s, kLoadCheck)});
    }
    std::vector<LoadFailure> failed(subjects.size());
    std::vector<std::string> unusable(subjects.size());
    run_jobs(args, jobs, containment, [&](size_t i, IsolatedResult r) {
        if (!r.reported) {
            failed[i] = {hostkit::terminal_safe("loading the library: " + r.why), hostkit::terminal_safe(r.written)};
        } else {
            unusable[i] = hostkit::terminal_safe(r.output);
        }
    });
    for (const std::string& message : unusable) {
        if (!message.empty()) {
            throw Failure(message);
        }
    }
    return failed;
}

int run_one(const CheckOptions& args, const std::vector<Subject>& subjects) {
    const std::string wanted = *args.run_one;
    PluginKind kind;
    const size_t colon = wanted.find(':');
    if (colon == std::string::npos || !kind_from_word(wanted.substr(0, colon), &kind) || subjects.size() != 1 ||
        subjects[0].kind != kind) {
        throw Failure("--run-one takes KIND:NAME and the one library of that kind");
    }
    const std::string name = wanted.substr(colon + 1);
    enter_child_mode(args.case_board.value_or(""));
    write_report(name == kLoadCheck ? probe_library(kind, subjects[0].path)
                                    : encode_result(run_named_check(kind, subjects[0].path, name)));
    return kExitOk;
}

// A library's outcome with no checks yet: its digest is taken only for the
// reports that show it (--json, --junit), so a run that prints lines alone
// reads nothing of the file itself.
LibraryReport outcome_of(const CheckOptions& args, const Subject& s) {
    LibraryReport outcome{s.kind, s.path, {}, {}, {}};
    if (args.json || args.junit) {
        FileDigest digest = sha256_of_file(s.path);
        outcome.sha256 = std::move(digest.sha256);
        outcome.sha256_not_taken = std::move(digest.not_taken);
    }
    return outcome;
}

// The --junit file, named before any check runs: its folder is opened then
// and the file written through it at the end, so that a library that puts
// a link or another file at the path while it runs has it replaced, not
// followed.
class JunitFile {
public:
    explicit JunitFile(const CheckOptions& args) {
        if (const std::optional<std::string>& path = args.junit) {
            // A folder, or a folder that is missing, is refused here.
            slot_ = set_.add(*path, "--junit");
        }
    }

    // Writes xml, once; a second call (the error's report after a write
    // that failed) does nothing.
    void write(const std::string& xml) {
        if (slot_ && !written_) {
            written_ = true;
            set_.put(*slot_, xml);
            set_.commit();
        }
    }

private:
    OutputSet set_;
    std::optional<size_t> slot_;
    bool written_ = false;
};

// The --junit file and the --json document of a run that bad input ended
// before any check: the libraries named, no checks, and the error.
void write_error_reports(const CheckOptions& args, const std::vector<Subject>& subjects, const std::string& error,
                         JunitFile& junit) {
    std::vector<LibraryReport> outcomes;
    for (const Subject& s : subjects) {
        outcomes.push_back(outcome_of(args, s));
    }
    ReportIdentity identity{PLUGHOST_VERSION, args.strict, args.only_failed, error, {}};
    if (args.junit) {
        junit.write(junit_xml(outcomes, identity));
    }
    if (args.json) {
        std::cout << json_document(outcomes, identity) << std::flush;
    }
}

// --list: each check with its kind, scope and rule, the columns as wide as
// their longest entry, and a space more.
int list_checks(const std::vector<std::vector<CheckEntry>>& selected) {
    size_t name_width = 0;
    for (const std::vector<CheckEntry>& list : selected) {
        for (const CheckEntry& c : list) {
            name_width = std::max(name_width, c.name.size());
        }
    }
    for (const std::vector<CheckEntry>& list : selected) {
        for (const CheckEntry& c : list) {
            std::string name(c.name);
            name.resize(name_width + 2, ' ');
            std::string kind(kind_word(c.kind));
            kind.resize(6, ' ');
            std::string scope(contract::scope_word(c.scope));
            scope.resize(9, ' ');
            std::cout << name << kind << scope << c.rule << "\n";
        }
    }
    return kExitOk;
}

// The run's outcomes, one per library, and the jobs that fill them in: a
// library that failed to load has that one outcome and no jobs.
struct Plan {
    std::vector<LibraryReport> outcomes;
    std::vector<IsolatedJob> jobs;
    std::vector<std::pair<size_t, size_t>> where;  // job -> (subject, check)
};

Plan plan_checks(const CheckOptions& args, const std::vector<Subject>& subjects,
                 const std::vector<std::vector<CheckEntry>>& selected, const std::vector<LoadFailure>& load_failures) {
    Plan plan;
    for (size_t s = 0; s < subjects.size(); ++s) {
        plan.outcomes.push_back(outcome_of(args, subjects[s]));
        if (!load_failures[s].why.empty()) {
            plan.outcomes[s].checks.push_back(
                {std::string(kLoadCheck), std::string(kLoadRule), contract::Scope::Contract, Result::Fail,
                 contract::CheckResult(load_failures[s].why), 0, load_failures[s].written});
            continue;
        }
        for (const CheckEntry& c : selected[s]) {
            plan.outcomes[s].checks.push_back(
                {std::string(c.name), std::string(c.rule), c.scope, Result::Fail, {}, 0, {}});
            const Subject subject = subjects[s];
            const std::string name(c.name);
            plan.jobs.push_back(
                {[subject, name] { return encode_result(run_named_check(subject.kind, subject.path, name)); },
                 child_args(subject, name)});
            plan.where.emplace_back(s, plan.outcomes[s].checks.size() - 1);
        }
    }
    return plan;
}

// Each subject's heading and lines in the plan's order, each as soon as it
// and all before it are known.
class InOrder {
public:
    InOrder(TextReport& text, const std::vector<Subject>& subjects, const Plan& plan,
            const std::vector<LoadFailure>& load_failures)
        : text_(text), subjects_(subjects), plan_(plan), load_failures_(load_failures), known_(plan.jobs.size()) {}

    void done(size_t job) {
        known_[job] = true;
        print_ready();
    }

    void print_ready() {
        for (;;) {
            // Headings, and the load failures of subjects with no job, come
            // before the first job of the next subject.
            const size_t next_subject = printed_ < plan_.jobs.size() ? plan_.where[printed_].first : subjects_.size();
            while (headed_ < subjects_.size() && headed_ <= next_subject) {
                const size_t count = plan_.outcomes[headed_].checks.size();
                text_.heading(title(subjects_[headed_]) + ": " + std::to_string(count) +
                              (count == 1 ? " check" : " checks"));
                if (!load_failures_[headed_].why.empty()) {
                    text_.outcome(plan_.outcomes[headed_].checks[0]);
                }
                ++headed_;
            }
            if (printed_ == plan_.jobs.size() || !known_[printed_]) {
                return;
            }
            text_.outcome(plan_.outcomes[plan_.where[printed_].first].checks[plan_.where[printed_].second]);
            ++printed_;
        }
    }

private:
    TextReport& text_;
    const std::vector<Subject>& subjects_;
    const Plan& plan_;
    const std::vector<LoadFailure>& load_failures_;
    std::vector<bool> known_;
    size_t printed_ = 0;
    size_t headed_ = 0;
};

// Every text of a result, made safe for a terminal.
contract::CheckResult terminal_safe(contract::CheckResult r) {
    using hostkit::terminal_safe;
    for (contract::CheckResult::Finding& f : r.findings) {
        f.note = terminal_safe(f.note);
        for (std::string* text : {&f.differing.call, &f.differing.summary, &f.differing.details}) {
            *text = terminal_safe(*text);
        }
    }
    for (std::string* text : {&r.allocation, &r.not_all_tried, &r.unwatched}) {
        *text = terminal_safe(*text);
    }
    return r;
}

// A check's outcome from what its child reported, and its verdict: a choice
// or binary rule not kept, a crash or a hang there included, is a warning
// unless the project's choices are asked for; a contract rule not kept
// always fails.  The texts are the child's, whose library may have put any
// bytes in them: they are made safe for a terminal here, for every report.
void judge(CheckVerdict& c, IsolatedResult r, bool strict) {
    c.seconds = r.seconds;
    c.written = hostkit::terminal_safe(r.written);
    contract::CheckResult found;
    std::string why;
    if (!r.reported) {
        c.found = contract::CheckResult(hostkit::terminal_safe(r.why));
    } else if (!decode_result(r.output, &found, &why)) {
        c.found = contract::CheckResult("its report was not the check's own (" + why + ")");
    } else {
        c.found = terminal_safe(std::move(found));
    }
    const bool kept = r.reported && c.found.kept();
    c.result = kept ? Result::Pass : c.scope == contract::Scope::Contract || strict ? Result::Fail : Result::Warn;
}

// The --junit file, and the JSON document or the text report's last lines;
// the exit status.
int report_run(const CheckOptions& args, const std::vector<LibraryReport>& outcomes,
               const std::vector<ContainmentPart>& containment, DocumentOutput& document, JunitFile& junit) {
    const Tally counts = tally(outcomes);
    const ReportIdentity identity{PLUGHOST_VERSION, args.strict, args.only_failed, {}, containment};
    if (args.junit) {
        junit.write(junit_xml(outcomes, identity));
    }
    if (args.json) {
        document.write(json_document(outcomes, identity));
    } else {
        std::cout << "containment: " << hostkit::terminal_safe(containment_text(containment)) << "\n";
        std::cout << summary_line(counts.total(), counts.warned, counts.failed) << "\n";
    }
    return counts.failed == 0 ? kExitOk : kExitChecksFailed;
}

int run_checks(const CheckOptions& args, const std::vector<Subject>& subjects, JunitFile& junit) {
    const std::vector<std::vector<CheckEntry>> selected = selected_checks(args, subjects);
    const bool json = args.json;
    // In this one process the library's own printing would land in the
    // JSON document: standard output becomes standard error for it, and
    // the document goes to a copy of the real one.
    DocumentOutput document(json && args.in_process);
    // Should bad input end the run here, the real standard output comes
    // back first, for the error's document.
    std::vector<ContainmentPart> containment;
    std::vector<LoadFailure> load_failures;
    try {
        load_failures = probe(args, subjects, containment);
    } catch (const Failure&) {
        document.restore();
        throw;
    }
    Plan plan = plan_checks(args, subjects, selected, load_failures);
    TextReport text(args, json);
    InOrder lines(text, subjects, plan, load_failures);
    lines.print_ready();
    const bool strict = args.strict;
    run_jobs(args, plan.jobs, containment, [&](size_t i, IsolatedResult r) {
        judge(plan.outcomes[plan.where[i].first].checks[plan.where[i].second], std::move(r), strict);
        lines.done(i);
    });
    return report_run(args, plan.outcomes, containment, document, junit);
}

}  // namespace

static int run_check_command(const CheckOptions& args) {
    if (!args.positionals.empty()) {
        throw Failure("unexpected argument " + quoted(args.positionals[0]) +
                      " (name libraries with --mmu LIB and --glyph LIB)");
    }
    if (args.junit == "-") {
        throw Failure("--junit needs a file name, not - (standard output holds the report)");
    }
    const std::vector<Subject> subjects = subjects_of(args);
    if (args.run_one) {
        return run_one(args, subjects);
    }
    if (args.list) {
        return list_checks(selected_checks(args, subjects));
    }
    JunitFile junit(args);
    // Bad input past the options (an unknown check, a library that is
    // missing or lacks an export) still leaves a report where one was
    // asked for, holding the error: CI then sees why no check ran.
    try {
        return run_checks(args, subjects, junit);
    } catch (const Failure& e) {
        write_error_reports(args, subjects, e.what(), junit);
        throw;
    }
}

const Command check_command{
    .name = "check",
    .summary = "run the plug-ins' contract against any library with their exports",
    .operands = {},
    .description =
        "Runs the plug-ins' contract against libraries that have their exports and prints one line per check: "
        "its name, pass, warn or fail, and for a failure the rule, the first thing that differed and the first failing "
        "case in full.  With neither --mmu nor --glyph it checks the project's own plug-ins; with one of them, "
        "only that library.  The checks are the ones the project's test suite runs.\n\n"
        "Each check runs in a process of its own, and so does a first loading of each library.  A check passes "
        "only when that process reports a pass and then exits cleanly: an exit before reporting, a signal or a "
        "time-out fails it, with the cause, and the other checks still run.  On Linux each such process runs in "
        "user, PID and mount namespaces of its own, with no capabilities and a seccomp filter; on Windows in a "
        "job object under a restricted token at low integrity.  The last line before the summary (in JSON "
        "\"containment\", in JUnit the property plughost.containment) says what the checks ran under, and what the "
        "system refused, with its reason.\n\n"
        "By default a library is held to the contract alone.  Where the contract leaves the choice to the "
        "implementer (read order, calls before binding, clipping, refusal), and for the rules of the library's "
        "binary form, a library that chooses otherwise, or crashes or hangs there, gets a warning with what it "
        "did, never a failure.  --strict holds it to this project's choices too: there a warning fails.\n\n"
        "--json and --junit name plughost's version, the profile, and each library's path and SHA-256 (not "
        "taken, and why, for a file that is not a regular one or is over 256 MiB).\n\n"
        "Exit status: 0 when no check fails (warnings allowed), 1 when one fails (a library whose loading "
        "crashes, exits or hangs included) or, with --strict, warns; 2 on bad input: an option that makes no "
        "sense, or a library that is missing, not a library, or lacks an export or has one that is not a "
        "function; 2 also when a report cannot be written.",
    .options = kOptions,
    .examples = kExamples,
    .run = run_parsed<CheckOptions, run_check_command>,
};

}  // namespace plughost
