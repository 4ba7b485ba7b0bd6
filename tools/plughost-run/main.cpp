// plughost-run: runs a Z80 program on z80ex with every memory access
// through an MMU plug-in, for host authors who want to see the plug-ins in
// a real CPU loop and what they cost there.  z80ex is GPL-2+, so this
// program is too; the plug-ins and plughost never link it.
#include <z80ex/z80ex.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "checked_output.h"
#include "compare_runs.h"
#include "console_text.h"
#include "contract/plugin_exports.h"
#include "hostkit/hex_text.h"
#include "intel_hex.h"
#include "json_report.h"
#include "machine.h"
#include "options.h"
#include "screen.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/json_text.h"
#include "tools/common/cli/output_file.h"
#include "tools/common/cli/plugins.h"
#include "tools/common/readers/file_bytes.h"
#include "tools/common/readers/number.h"
#include "tools/common/readers/utf8.h"

namespace plughost_run {

namespace {

using hostkit::hex16;
using hostkit::hex32;
using hostkit::hex_byte;
using plughost::Failure;
using plughost::quoted;

// An instruction's bytes as a disassembler lists them: "ed b0".
std::string spaced_hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        // The separator depends on what text already holds, so none comes before the first byte
        // and an empty list gives an empty string.
        text += (text.empty() ? "" : " ") + hex_byte(b);
    }
    return text;
}

void print_fault_text(std::ostream& out, const FaultReport& f) {
    out << "fault: " << access_name(f.access) << " at " << hex32(f.address) << "\n"
        << "  instruction at " << hex16(f.instruction_address) << ": "
        << (f.bytes.empty() ? "(no byte readable)" : spaced_hex_bytes(f.bytes));
    if (!f.disassembly.empty()) {
        out << "  " << f.disassembly;
    }
    out << "\n  the walk: " << f.explanation << "\n";
    if (f.writes.empty()) {
        out << "  the instruction wrote nothing before the fault\n";
    }
    for (const InstructionWrite& w : f.writes) {
        out << "  " << (f.undone ? "undone: " : "left: ") << hex16(w.address) << " = 0x"
            << hex_byte(f.undone ? w.before : w.value)
            << (f.undone ? " (the instruction had written 0x" + hex_byte(w.value) + ")"
                         : " (was 0x" + hex_byte(w.before) + ")")
            << "\n";
    }
    if (f.undone) {
        out << "  (--precise: the instruction is undone, registers as before it)\n";
    }
}

void print_trace(std::ostream& out, const RunResult& r, const MachineOptions& options) {
    for (size_t i = 0; i < r.trace.size(); ++i) {
        out << "  " << i + 1 << ". " << hostkit::describe(r.trace[i]);
        if (r.trace[i].kind == hostkit::Event::Kind::Bus) {
            out << " -> " << hex32(r.trace_results[i]);
        }
        out << "\n";
    }
    if (options.trace_limit > 0 && r.calls > r.trace.size()) {
        out << "  trace stops after " << r.trace.size() << " calls (--trace " << options.trace_limit
            << "; the run made " << r.calls << ")\n";
    }
}

// The status a run exits with: the program's own below 123, then
// plughost-run's (options.h).
int exit_status_of(const RunResult& r) {
    switch (r.ending) {
        case Ending::Fault:
            return kExitFault;
        case Ending::Limit:
            return kExitInstructionLimit;
        case Ending::TimeLimit:
            return kExitTimeLimit;
        case Ending::Halt:
        case Ending::Exit:
            break;
    }
    return r.exit_status > kExitHighestPassed ? kExitHighStatus : r.exit_status;
}

// The program the arguments name, refused when an --absent page is one
// it fills.
Program load_program(const Args& args) {
    const std::vector<uint8_t> file = plughost::reading(
        "program " + quoted(args.program), [&] { return plughost::readers::read_file(args.program, 1u << 24); });
    Program program;
    try {
        program = parse_intel_hex(std::string(file.begin(), file.end()));
    } catch (const HexError& e) {
        throw HexError("program " + quoted(args.program) + " " + e.message());
    }
    for (uint32_t page = 0; page < kPages; ++page) {
        if (args.machine.absent[page] && program.filled[page]) {
            throw Failure("--absent " + hex16(page << 12) + ": the program fills that page; absent pages are among " +
                          "those it leaves empty");
        }
    }
    return program;
}

// The run's progress on standard error when that is a terminal: after
// the first second, at most four times a second, one line rewritten in
// place and taken off before anything else is written.  When standard
// output is a terminal, the program's text is written out at every tick,
// so that a person sees it as it comes (a file or a pipe gets it a buffer
// at a time), and the line is shown only when that text ends a line, so
// that it never sits inside the program's own.
class Progress {
public:
    Progress() : on_(isatty(STDERR_FILENO) == 1), output_on_terminal_(isatty(STDOUT_FILENO) == 1) {
        if (on_ && output_on_terminal_) {
            standard_output_buffer().before_write([this] { clear(); });
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { standard_output_buffer().before_write({}); }

    void tick(const char* mode, uint64_t instructions, std::chrono::steady_clock::time_point run_start,
              std::chrono::steady_clock::time_point now) {
        using namespace std::chrono_literals;
        if (output_on_terminal_) {
            standard_output().flush();
        }
        if (!on_ || now - start_ < 1s || now - last_ < 250ms) {
            return;
        }
        last_ = now;
        if (output_on_terminal_ && !standard_output_buffer().at_line_start()) {
            return;
        }
        const double seconds = std::chrono::duration<double>(now - run_start).count();
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? static_cast<double>(instructions) / seconds / 1e6 : 0.0);
        standard_error() << "\rplughost-run: " << mode << " run, " << instructions << " instructions, " << rate
                         << " million a second\033[K" << std::flush;
        shown_ = true;
    }

    void clear() {
        if (shown_) {
            shown_ = false;
            standard_error() << "\r\033[K" << std::flush;
        }
    }

private:
    bool on_;
    bool output_on_terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_;
};

// Where a run's console bytes go as the program writes them: standard
// output as they are (text), or into the JSON string as UTF-8 text, and
// the --png screen; nowhere else, and nothing kept.
class Console final : public RunObserver {
public:
    enum class Form { Dropped, Text, Json };
    Console(Form form, Screen* screen, Progress& progress, const char* mode)
        : form_(form), screen_(screen), progress_(progress), mode_(mode), out_(standard_output_buffer()) {}

    void console(uint8_t byte) override {
        if (form_ == Form::Text) {
            out_.sputc(static_cast<char>(byte));
        }
        if (form_ == Form::Json || screen_ != nullptr) {
            utf8_.push(byte, [this](char32_t c) { show(c); });
        }
    }

    void tick(uint64_t instructions, std::chrono::steady_clock::time_point now) override {
        progress_.tick(mode_, instructions, start_, now);
    }

    // The end of the output: a sequence cut off there is one U+FFFD.
    void finish() {
        utf8_.finish([this](char32_t c) { show(c); });
    }

private:
    void show(char32_t c) {
        if (screen_ != nullptr) {
            screen_->put(c);
        }
        if (form_ != Form::Json) {
            return;
        }
        if (c >= 0x20 && c < 0x7F && c != U'"' && c != U'\\') {
            out_.sputc(static_cast<char>(c));
        } else {
            const std::string escaped = plughost::json_escaped(plughost::readers::encode_utf8(c));
            out_.sputn(escaped.data(), static_cast<std::streamsize>(escaped.size()));
        }
    }

    Form form_;
    Screen* screen_;
    Progress& progress_;
    const char* mode_;
    std::streambuf& out_;
    plughost::readers::Utf8Stream utf8_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The files of one run, the screen as a PNG and the memory: named before
// it starts so that two names for one file, or a folder that is not
// there, are refused before any work, and written whole after it, so that
// a failure leaves every file as it was.  Either failing is an output that
// cannot be written.
struct RunFiles {
    plughost::OutputSet set;
    size_t png = 0;
    size_t memory = 0;
};

void name_files(const Args& args, RunFiles& files) {
    try {
        if (args.png) {
            files.png = files.set.add(*args.png, "--png");
        }
        if (args.save_memory) {
            files.memory = files.set.add(*args.save_memory, "--save-memory");
        }
    } catch (const Failure& e) {
        throw OutputError(e.what());
    }
}

void write_files(const Args& args, RunFiles& files, const RunResult& shown, const Screen& screen,
                 const std::optional<contract::LoadedGlyph>& glyph) {
    try {
        if (args.png) {
            files.set.put(files.png, screen_png(*args.png, screen, glyph->exports));
        }
        if (args.save_memory) {
            files.set.put_borrowed(files.memory, shown.memory);
        }
        files.set.commit();
    } catch (const Failure& e) {
        throw OutputError(e.what());
    }
}

std::string ending_text(const RunResult& r) {
    return std::string(ending_name(r.ending)) + (program_exited(r.ending) ? " " + std::to_string(r.exit_status) : "");
}

// What standard error says after a run: the trace, the fault, a limit
// reached, a status too high to pass through, and for --compare whether
// the runs agree; in JSON only the status, which the JSON has whole.
void print_report(const Args& args, const RunResult& shown, const std::optional<RunResult>& flat,
                  const std::string& mmu_path, const std::string& difference) {
    std::ostream& err = standard_error();
    if (!args.json) {
        print_trace(err, shown, args.machine);
        if (shown.fault) {
            print_fault_text(err, *shown.fault);
        }
        if (shown.ending == Ending::Limit) {
            err << "plughost-run: the program ran " << shown.instructions << " instructions without ending "
                << "(--max-instructions)\n";
        }
        if (shown.ending == Ending::TimeLimit) {
            err << "plughost-run: the program ran " << *args.max_seconds << " s (" << shown.instructions
                << " instructions) without ending (--max-seconds)\n";
        }
    }
    if (args.mode != Mode::Compare && program_exited(shown.ending) && shown.exit_status > kExitHighestPassed) {
        err << "plughost-run: the program's exit status was " << shown.exit_status << "; plughost-run exits with "
            << kExitHighStatus << " for any of " << kExitHighStatus << " or more\n";
    }
    if (args.mode == Mode::Compare && !args.json) {
        if (difference.empty()) {
            err << "plughost-run: flat and " << mmu_path << " agree: " << flat->instructions << " instructions, "
                << flat->t_states << " T-states, ending " << ending_text(*flat) << "\n";
        } else {
            err << "plughost-run: flat and " << mmu_path << " differ: " << difference << "\n";
        }
    }
    err.flush();
}

// --compare's status: a run cut short by a limit proves nothing, whether
// or not the two agree.
int compare_status(const RunResult& flat, const RunResult& paged, const std::string& difference) {
    if (flat.ending == Ending::TimeLimit || paged.ending == Ending::TimeLimit) {
        return kExitTimeLimit;
    }
    if (flat.ending == Ending::Limit || paged.ending == Ending::Limit) {
        return kExitInstructionLimit;
    }
    return difference.empty() ? kExitAgree : kExitDiffer;
}

int run_command(const Args& args) {
    const Program program = load_program(args);
    if (args.png && *args.png == "-") {
        // Standard output carries the program's console (or the JSON).
        throw Failure("--png '-' would mix the picture with the program's output on standard output; name a file");
    }
    RunFiles files;
    name_files(args, files);
    // Every plug-in is loaded before the run, so that one that cannot be
    // is refused before any output.
    std::string mmu_path;
    contract::LoadedMmu mmu;
    if (args.mode != Mode::Flat) {
        mmu_path = args.mmu ? *args.mmu : plughost::find_plugin(args.plugins_dir, "pagewarden");
        mmu = plughost::open_mmu(mmu_path);
    }
    std::optional<contract::LoadedGlyph> glyph;
    if (args.png) {
        glyph = plughost::open_glyph(args.glyph ? *args.glyph : plughost::find_plugin(args.plugins_dir, "glyphblit"));
    }

    MachineOptions options = args.machine;
    if (args.max_seconds) {
        options.deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(*args.max_seconds));
    }
    std::ostream& out = standard_output();
    Progress progress;
    Screen screen;
    // The run shown (its console on standard output, on the screen) is
    // the paged one when there is one.
    const Console::Form shown_form = args.json ? Console::Form::Json : Console::Form::Text;
    std::optional<RunResult> flat;
    std::optional<RunResult> paged;
    std::optional<JsonReport> json;
    if (args.json) {
        json.emplace(out, args.mode == Mode::Compare);
    }
    if (args.mode != Mode::Paged) {
        const bool shown = args.mode == Mode::Flat;
        Console console(shown || args.json ? shown_form : Console::Form::Dropped, shown && args.png ? &screen : nullptr,
                        progress, "flat");
        if (json) {
            json->begin_run("flat");
        }
        flat = run_flat(program, options, console);
        console.finish();
        if (json) {
            json->end_run(*flat);
        }
    }
    if (args.mode != Mode::Flat) {
        Console console(shown_form, args.png ? &screen : nullptr, progress, "paged");
        if (json) {
            json->begin_run("paged");
        }
        paged = run_paged(program, options, mmu.exports, console, flat ? &flat->output : nullptr);
        console.finish();
        if (json) {
            json->end_run(*paged);
        }
    }
    const RunResult& shown = paged ? *paged : *flat;
    std::string difference;
    if (args.mode == Mode::Compare) {
        difference = compare_runs(*flat, *paged);
    }
    if (json) {
        json->finish(difference);
    }
    progress.clear();
    out.flush();
    print_report(args, shown, flat, mmu_path, difference);
    write_files(args, files, shown, screen, glyph);
    return args.mode == Mode::Compare ? compare_status(*flat, *paged, difference) : exit_status_of(shown);
}

// The last line of a run that could not be done, and its status; when
// standard error cannot take it either, only the status tells.
int give_up(const std::string& line, int status) {
    // A stream that failed once stays failed (the first failure was
    // thrown and is what brought the run here): its bytes are not written
    // again.
    try {
        if (standard_output().good()) {
            standard_output().flush();
        }
    } catch (const std::exception&) {
        status = kExitOutputFailed;
    }
    try {
        if (!standard_error().good()) {
            return kExitOutputFailed;
        }
        standard_error() << line << "\n" << std::flush;
    } catch (const std::exception&) {
        return kExitOutputFailed;
    }
    return status;
}

constexpr std::string_view kPrefix = "plughost-run: ";

}  // namespace

}  // namespace plughost_run

int main(int argc, char** argv) {
    using namespace plughost_run;
    guard_standard_descriptors();
    try {
        const std::optional<Args> args = parse_args(argc, argv, standard_output());
        if (!args) {
            standard_output().flush();
            return 0;  // --help, --version or a generated file
        }
        return run_command(*args);
    } catch (const OutputError& e) {
        return give_up(plughost::failure_line(kPrefix, e), kExitOutputFailed);
    } catch (const HexError& e) {
        return give_up(plughost::failure_line(kPrefix, plughost::Failure(e.message())), kExitCannotStart);
    } catch (const std::exception& e) {
        // Bad input, or the system's failure: told apart by the status.
        return give_up(plughost::failure_line(kPrefix, e),
                       plughost::is_resource_failure(e) ? kExitResourceFailed : kExitCannotStart);
    }
}
