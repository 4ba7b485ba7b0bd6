/*
 * Turns the command line into the Args that run_command acts on, or answers it on the spot (help,
 * version, a generated man page or completion) and hands back nothing to run. One table, kOptions,
 * drives the parsing, the help, the man page and the bash completion, so an option is declared
 * once. parse_args lets the shared parser fill a Given, then run_arguments checks the options
 * against each other and copies them into Args; what it refuses is thrown as a Failure, which main
 * prints and turns into an exit status. The prose constants are shared by print_help and
 * write_man_page, so both tell the user the same thing.
 */
#include "options.h"

#include <z80ex/z80ex.h>

#include <array>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/cli/bash_completion.h"
#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/roff.h"

#ifndef PLUGHOST_RUN_VERSION
// Used when the build does not define the version itself. It goes both into --version's line and
// into the man page's header.
#define PLUGHOST_RUN_VERSION "0"
#endif
#ifndef PLUGHOST_RUN_DATE
// Has to be a string literal: write_man_page joins it to the literals on either side of it at
// compile time, so a variable or a function call here would not compile.
#define PLUGHOST_RUN_DATE ""
#endif

namespace plughost_run {

namespace {

using plughost::Failure;
using plughost::quoted;

using plughost::Completion;
using plughost::member;
using plughost::Option;

// The options as given: read into Args once they are all known.
struct Given : plughost::CommandLine {
    // Left unset, run_command looks for pagewarden through plugins_dir; a path given here is
    // opened as it stands.
    std::optional<std::string> mmu;
    // Only looked at when --png is given; without a picture to paint no glyph plug-in is opened.
    std::optional<std::string> glyph;
    // flat and compare are two separate switches here and become one Mode in run_arguments, which
    // refuses both together; neither set means a paged run.
    bool flat = false;
    bool compare = false;
    // Wider than the 8 bits MBASE has, since it is read as a general number; the option's range
    // keeps it to 0xFF, and machine_options narrows it. The default the user sees is the one in
    // kOptions, not this zero.
    uint32_t mbase = 0;
    uint32_t seed = 0;
    // Addresses as typed, not page numbers: machine_options reduces them to pages, so two
    // addresses in one page come to the same thing.
    std::vector<uint32_t> absent;
    bool precise = false;
    bool demand = false;
    uint32_t max_instructions = 0;
    // Kept as text because it may have a fraction; max_seconds() below does the reading and the
    // range check that the table's .range does for the whole-number options.
    std::optional<std::string> max_seconds;
    bool json = false;
    std::optional<std::string> png;
    uint32_t trace = 0;
    std::optional<std::string> save_memory;
    bool version = false;
    std::optional<std::string> man_page;
    std::optional<std::string> bash_completion;
};

constexpr auto kOptions = plughost::options_of<Given>(std::array{
    Option{.name = "--mmu",
           .argument = "LIB",
           .help = "the MMU plug-in",
           .default_note = "the built or installed pagewarden",
           .completion = Completion::File,
           .into = member<&Given::mmu>},
    Option{.name = "--glyph",
           .argument = "LIB",
           .help = "the glyph plug-in that paints --png",
           .default_note = "the built or installed glyphblit",
           .completion = Completion::File,
           .into = member<&Given::glyph>},
    Option{.name = "--plugins",
           .argument = "DIR",
           .help = "look for the default plug-ins in DIR",
           .completion = Completion::Folder,
           .into = member<&Given::plugins_dir>},
    Option{.name = "--flat",
           .argument = {},
           .help = "run with no MMU, memory reached directly: the baseline",
           .into = member<&Given::flat>},
    Option{.name = "--compare",
           .argument = {},
           .help = "run flat and through the MMU and compare instructions, T-states, registers, memory, console "
                   "output, how each ended, and the accessed bits against the pages the flat run touched; exit 1 "
                   "naming the first difference",
           .into = member<&Given::compare>},
    Option{.name = "--mbase",
           .argument = "HEX",
           .help = "the eZ80's MBASE: the virtual address is MBASE << 16 | the 16-bit address",
           .default_value = "0xd3",
           .range = {.least = 0, .most = 0xFF, .hex = true},
           .into = member<&Given::mbase>},
    Option{.name = "--seed",
           .argument = "N",
           .help = "vary the physical layout: where the tables and frames lie",
           .default_value = "1",
           .range = {.least = 0, .most = UINT32_MAX},
           .into = member<&Given::seed>},
    Option{.name = "--absent",
           .argument = "ADDR",
           .help = "leave the page holding ADDR absent (repeat, or join with commas); only pages the program does "
                   "not fill",
           .range = {.least = 0, .most = 0xFFFF},
           .repeatable = true,
           .into = member<&Given::absent>},
    Option{.name = "--precise",
           .argument = {},
           .help = "undo the faulting instruction (its writes, its registers) before reporting",
           .into = member<&Given::precise>},
    Option{.name = "--demand",
           .argument = {},
           .help = "start the pages the program does not fill absent and map each on its first fault, restarting "
                   "the instruction",
           .into = member<&Given::demand>},
    Option{.name = "--max-instructions",
           .argument = "N",
           .help = "end the run after N instructions",
           .default_value = "1000000000",
           .range = {.least = 1, .most = UINT32_MAX},
           .into = member<&Given::max_instructions>},
    Option{.name = "--max-seconds",
           .argument = "SECONDS",
           .help = "end the run after SECONDS of wall-clock time, a decimal number such as 2.5, up to 1000000; "
                   "with --compare, both runs together",
           .default_note = "no limit",
           .into = member<&Given::max_seconds>},
    Option{.name = "--json",
           .argument = {},
           .help = "print the run as JSON, its fields described under JSON below: output, instructions, T-states, "
                   "memory accesses, seconds, ending, exit status, registers, pages, faults, trace",
           .into = member<&Given::json>},
    Option{.name = "--png",
           .argument = "FILE",
           .help = "paint the console through the glyph plug-in with the built-in font into a PNG",
           .completion = Completion::File,
           .into = member<&Given::png>},
    Option{.name = "--trace",
           .argument = "N",
           .help = "print the first N calls of the bus and fault functions, as plughost walk does, then a line "
                   "saying where the trace stops when the run made more",
           .default_value = "0",
           .range = {.least = 0, .most = kTraceMost},
           .into = member<&Given::trace>},
    Option{.name = "--save-memory",
           .argument = "FILE",
           .help = "write the final 64 KiB as the CPU sees it",
           .completion = Completion::File,
           .into = member<&Given::save_memory>},
    Option{.name = "-h", .argument = {}, .help = "print this help", .alias = "--help", .into = member<&Given::help>},
    Option{.name = "--version",
           .argument = {},
           .help = "print the version",
           .alone = true,
           .into = member<&Given::version>},
    // The build's own use: the man page and the bash completion, written
    // from these declarations.
    Option{.name = "--generate-man-page",
           .argument = "FILE",
           .help = "write plughost-run(1) to FILE",
           .completion = Completion::File,
           .hidden = true,
           .into = member<&Given::man_page>},
    Option{.name = "--generate-bash-completion",
           .argument = "FILE",
           .help = "write the bash completion to FILE",
           .completion = Completion::File,
           .hidden = true,
           .into = member<&Given::bash_completion>},
});

using plughost::Example;

// Commands shown in both the help and the man page. The numbers in the --mbase one follow from the
// address rule: 0x12 << 16 | 0x0100 is 0x00120100.
constexpr std::array kExamples{
    Example{"plughost-run hello.ihx", "runs hello through pagewarden and prints what it writes"},
    Example{"plughost-run --compare sieve.ihx", "runs the sieve flat and paged and says whether they agree"},
    Example{"plughost-run --compare --mmu ./libmymmu.so pi.ihx", "holds another MMU plug-in to the flat run"},
    Example{"plughost-run --mbase 0x12 --precise store_code.ihx",
            "reports the store to 0x0100 as a write fault at 0x00120100, undone"},
    Example{"plughost-run --json --png screen.png crc32.ihx", "the run as JSON, and the console as a picture"},
};

// Carries no full stop, because print_help adds one and the man page's NAME line goes without.
constexpr std::string_view kSummary = "run a Z80 program on a real CPU core through an MMU plug-in";

// Each element is one paragraph, and only a comma ends it: adjacent literals join, so a comma left
// out would silently merge two paragraphs. The text is plain, without roff markup, because
// print_help prints it too.
constexpr std::string_view kMachine[] = {
    "The program is an Intel hex file, loaded at its addresses in a 64 KiB space and started at 0x0000 by "
    "z80ex, a Z80 core, acting as an eZ80 in Z80 mode.",
    "Every memory access goes through the MMU plug-in at the virtual address MBASE << 16 | the 16-bit "
    "address; the host's bus reaches a sparse 32-bit physical memory where the 16 pages lie in scattered "
    "4 KiB frames below 2^24, above 2^24 and above 2^31, the directory at an address that is not a multiple of "
    "4, the page table at a multiple of 1 KiB that is not one of 4 KiB, and every other byte junk.",
    "Pages that the image fills are read-only, the rest read-write.",
    "OUT to port 0x01 writes a character to the console (standard output, and the --png screen); OUT to port "
    "0x02 ends the run with that exit status; HALT ends it with status 0. Other ports read 0xff and ignore "
    "writes.",
    "A fault ends the run: the report names the virtual address, the access (fetch, read or write), the "
    "instruction's address, bytes and disassembly, the walk's explanation, and what the instruction wrote "
    "before the fault.",
    "Not modelled: ADL mode and the eZ80's own instructions, interrupts, and any timing beyond z80ex's "
    "T-states.",
    "The crt0.s, putchar.c, machine.h and Makefile installed in /usr/share/plughost-run/ let SDCC build C "
    "programs for the machine: make -f /usr/share/plughost-run/Makefile prog.ihx builds prog.ihx from prog.c "
    "(sdcc -mz80, code at 0x0100, data at 0x8000, a page of its own).",
};

// The exit statuses (options.h's constants), one a row: --help lists them,
// the man page makes each a tagged paragraph.
struct ExitStatus {
    // At most 7 characters, the width of print_help's column; a longer one would make the padding
    // count there wrap round to a huge number and the string's constructor throw.
    std::string_view status;
    std::string_view meaning;
};

// The numbers are typed out rather than taken from options.h's constants, so a status changed
// there has to be changed here as well, along with the statuses named in kCompareExitText and
// kJsonText.
constexpr std::array kExitText{
    ExitStatus{"0-122", "the program's own exit status: the value it wrote to port 0x02, or 0 after HALT"},
    ExitStatus{"123",
               "the program's exit status was 123 or more; the exact value is on standard error and in "
               "--json's exit_status"},
    ExitStatus{"124", "--max-seconds ended the run"},
    ExitStatus{"125",
               "plughost-run could not start the run: a bad option, or a program, plug-in or font that "
               "cannot be read or used"},
    ExitStatus{"126", "--max-instructions ended the run"},
    ExitStatus{"127", "the program faulted"},
    ExitStatus{"128",
               "an output cannot be written: standard output, standard error, --png, --save-memory, or --png and "
               "--save-memory name one file; standard output that a reader closed ends plughost-run by SIGPIPE, "
               "quietly, unless it was started with SIGPIPE ignored"},
    ExitStatus{"200",
               "a system resource ran out, memory or file descriptors: plughost-run could not run, whatever its "
               "input"},
};

// Kept apart from the table because under --compare the same numbers mean something else: 0 and 1
// are the verdict, not the program's status. That 124 wins over 126 matches compare_status, which
// tests both runs for the time limit before it tests either for the instruction limit.
constexpr std::string_view kCompareExitText =
    "With --compare: 0 when the runs agree, 1 when they differ, 124 or 126 when either run reached a limit "
    "(whether or not they agree, since neither ran to its end; 124 when either reached --max-seconds), and 125, "
    "128 and 200 as above. A fault is not a status of its own there: the flat run cannot fault, so a paged run that "
    "faults differs from it (1), and the program's own status is compared, not passed through.";

// --json's fields, for the man page's JSON section and --help.
constexpr std::string_view kJsonText[] = {
    "--json prints one object: the run's fields, or with --compare {\"flat\": RUN, \"paged\": RUN, "
    "\"difference\": TEXT or null}. A RUN's fields come in this order: mode (\"flat\" or \"paged\"); output, "
    "the console text, written as the program writes it (so a RUN is never held whole in memory); then those "
    "known when the run ends: instructions, t_states, memory_accesses (the CPU's, not the MMU's own), seconds, "
    "ending, exit_status, demand_faults, registers (an object of 16-bit values), touched_pages, accessed_pages, "
    "faults and trace.",
    "output is the console bytes as UTF-8 text; a byte that is not part of valid UTF-8 becomes U+FFFD: each byte "
    "that cannot start a sequence, and each sequence cut off by the next byte or the end (as much of it as is "
    "valid), as a browser decodes it.",
    "ending is \"halt\" (HALT), \"exit\" (OUT to port 0x02), \"fault\", \"limit\" (--max-instructions) or "
    "\"time_limit\" (--max-seconds). exit_status is the program's status, its real value even when it is 123 or "
    "more, after halt or exit, and null after anything else.",
    "touched_pages is a bitmask of the pages the CPU accessed, bit n for the page at n * 0x1000; accessed_pages "
    "the same of the pages whose entry has the accessed bit at the end (paged runs; 0 when flat). faults is a "
    "list of the fault's report, or empty. trace holds the first --trace calls, at most 4096: {\"call\": \"read\" or "
    "\"write\", address, data, flags, returned} for the bus, {\"call\": \"fault\", address} for the fault "
    "function.",
};

// The column at which the prose wraps. The option list and the examples are laid out by helpers
// that are not passed this width, so changing it does not move them.
constexpr size_t kWidth = 79;

// Builds the whole --help text from the constants above. The indent given to wrapped() sets the
// level: 0 for the description, 2 for the paragraphs under a heading, 9 for the exit statuses'
// meanings.
void print_help(std::ostream& out) {
    out << "usage: plughost-run [OPTION...] PROGRAM.ihx\n\n" << kSummary << ".\n";
    for (const std::string_view para : kMachine) {
        out << "\n" << plughost::wrapped(para, 0, kWidth);
    }
    std::vector<const Option*> shown;
    // The loop must take each entry by reference: the list keeps pointers, which stay good because
    // kOptions lives as long as the program, whereas a pointer to a copy would dangle after its
    // turn.
    for (const Option& o : kOptions) {
        if (!o.hidden) {
            shown.push_back(&o);
        }
    }
    out << "\noptions:\n";
    plughost::print_options(out, shown);
    out << "\nexamples:\n";
    plughost::print_examples(out, kExamples);
    out << "\nJSON:\n";
    for (const std::string_view para : kJsonText) {
        out << plughost::wrapped(para, 2, kWidth);
    }
    out << "\nexit status:\n";
    for (const ExitStatus& e : kExitText) {
        // The meaning hangs under its own first word, past the status.
        const std::string lines = plughost::wrapped(e.meaning, 9, kWidth);
        // Two spaces and a status padded to 7 make 9 columns, the indent the meaning was wrapped
        // with, so its first line drops that indent and continues after the status. For "0-122"
        // the padding is 7 - 5 = 2 spaces, for "124" it is 4, and both meanings start in the same
        // column.
        out << "  " << e.status << std::string(7 - e.status.size(), ' ') << lines.substr(9);
    }
    out << plughost::wrapped(kCompareExitText, 2, kWidth);
}

// Writes the page to the stream without checking it; parse_args looks at the file's state once at
// the end. Text written out here carries its own roff escapes, such as the backslash before a
// hyphen, while the shared plain-text constants go through roff() first. Passing one of those
// straight to the stream would let characters that roff treats specially change the page.
void write_man_page(std::ostream& out) {
    using plughost::roff;
    // The date is part of the literal and the version is streamed, which is why only the date has
    // to be a literal.
    out << ".TH PLUGHOST-RUN 1 \"" PLUGHOST_RUN_DATE "\" \"plughost-run " << PLUGHOST_RUN_VERSION
        << "\" \"User Commands\"\n"
        << ".SH NAME\nplughost\\-run \\- " << roff(kSummary) << "\n"
        << ".SH SYNOPSIS\n.B plughost\\-run\n[\\fIOPTION\\fR...] \\fIPROGRAM.ihx\\fR\n.SH DESCRIPTION\n";
    for (const std::string_view para : kMachine) {
        out << ".PP\n" << roff(para) << "\n";
    }
    out << ".SH OPTIONS\n";
    plughost::man_options(out, kOptions);
    out << ".SH EXAMPLES\n";
    for (const Example& e : kExamples) {
        out << ".TP\n.B " << roff(e.command, true) << "\n" << roff(e.what) << "\n";
    }
    out << ".SH JSON\n";
    for (const std::string_view para : kJsonText) {
        out << ".PP\n" << roff(para) << "\n";
    }
    out << ".SH EXIT STATUS\n";
    // The same rows as in --help, but each becomes a tagged paragraph, so the 7-column limit plays
    // no part here.
    for (const ExitStatus& e : kExitText) {
        out << ".TP\n.B " << roff(e.status, true) << "\n" << roff(e.meaning) << "\n";
    }
    out << ".PP\n"
        << roff(kCompareExitText) << "\n"
        << ".SH COPYRIGHT\nplughost\\-run links z80ex and is distributed under the GNU General Public License, "
        << "version 2 or later; the plug-ins it loads are under the Expat licence.\n"
        << ".SH \"SEE ALSO\"\n.BR plughost (1),\nwhich checks MMU and glyph plug-ins against their interface and "
        << "works with memory images.\n"
        << ".PP\nIn the project's source: \\fIdocs/host\\-guide.md\\fR, wiring the plug-ins into a CPU core as "
        << "plughost\\-run does.\n";
}

// Turns the raw numbers into the machine's settings, relying on the ranges in kOptions for both
// the narrowing and the index below. The deadline is not set here: run_command works it out from
// Args::max_seconds.
MachineOptions machine_options(const Given& given) {
    MachineOptions machine;
    machine.mbase = static_cast<uint8_t>(given.mbase);
    machine.seed = given.seed;
    for (const uint32_t address : given.absent) {
        // The top four bits of a 16-bit address are its 4 KiB page: 0x8123 >> 12 is 8, the page
        // from 0x8000 to 0x8FFF. The option's limit of 0xFFFF keeps the index at 15 or below.
        // Whether the program fills the page is not known yet; load_program checks that once the
        // file is read.
        machine.absent[address >> 12] = true;
    }
    machine.precise = given.precise;
    machine.demand = given.demand;
    machine.max_instructions = given.max_instructions;
    machine.trace_limit = given.trace;
    return machine;
}

// --max-seconds: a decimal number of seconds, digits with at most one
// point among or after them, above 0 and at most a million (eleven days).
std::optional<double> max_seconds(const Given& given) {
    const std::optional<std::string>& text = given.max_seconds;
    if (!text) {
        return std::nullopt;
    }
    double value = 0;
    double scale = 0;  // past the point: the place of the next digit
    // Counted so that an empty argument or a lone "." is refused: neither holds a wrong character,
    // yet neither is a number.
    size_t digits = 0;
    bool ok = true;
    for (const char c : *text) {
        // Only the first point gets in here. At a second one scale is no longer 0, so it falls to
        // the last branch and "1.2.3" is refused. A point may also come first or last: ".5" reads
        // as 0.5 and "5." as 5.
        if (c == '.' && scale == 0) {
            scale = 0.1;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            if (scale == 0) {
                // Too many digits cannot do harm: the double grows, at worst to infinity, and the
                // range check below refuses it.
                value = value * 10 + (c - '0');
            } else {
                // For "2.5", value is 2 when the point sets scale to 0.1; the 5 then adds 5 * 0.1,
                // giving 2.5, and scale drops to 0.01 for a further digit.
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else {
            // Signs, spaces and exponents end up here, so "-1" and "1e3" are reported as not being
            // numbers rather than as out of range.
            ok = false;
        }
    }
    if (!ok || digits == 0) {
        throw Failure("--max-seconds " + quoted(*text) + " is not a number of seconds (give one such as 2.5)");
    }
    // Zero is well formed but refused here, as it would leave the run no time at all; "0.0" gets
    // the range message, not the one above.
    if (value <= 0 || value > 1e6) {
        throw Failure("--max-seconds " + quoted(*text) + " is out of range (more than 0, at most 1000000)");
    }
    return value;
}

// What the run is to do, once the line asked for a run; the options that
// cannot go together refused.
Args run_arguments(const Given& given) {
    // Refusals come in the order written, and the first one thrown is the only one the user sees:
    // the time limit, then the save file's name, then the mode, then the number of programs.
    Args args;
    args.machine = machine_options(given);
    args.mmu = given.mmu;
    args.glyph = given.glyph;
    args.plugins_dir = given.plugins_dir;
    args.png = given.png;
    args.save_memory = given.save_memory;
    args.json = given.json;
    // Kept as a length of time, not a moment. run_command adds it to the clock after the plug-ins
    // are open, so loading them does not use it up, and does so once, so that with --compare both
    // runs share one deadline.
    args.max_seconds = max_seconds(given);
    // An option that was not given compares unequal to "-", so no separate test for its presence
    // is needed. The matching refusal for --png is in run_command.
    if (args.save_memory == "-") {
        // Standard output carries the console or the JSON.
        throw Failure("--save-memory needs a file name, not - (standard output holds the run)");
    }
    const bool flat = given.flat;
    const bool compare = given.compare;
    if (flat && compare) {
        throw Failure("give one of --flat and --compare");
    }
    // With both switches refused above, the order of the tests does not matter.
    args.mode = flat ? Mode::Flat : compare ? Mode::Compare : Mode::Paged;
    const bool any_absent = !given.absent.empty();
    // --mbase and --seed are not refused with --flat: Given holds plain numbers for them, which do
    // not tell whether the user typed them. --plugins and --glyph remain useful there, since a
    // flat run can still paint a --png.
    if (flat && (args.machine.precise || args.machine.demand || args.mmu || any_absent)) {
        throw Failure("--flat runs with no MMU: --mmu, --precise, --demand and --absent need one");
    }
    // Checked here and not in parse_args, so that help, version and the generated files need no
    // program on the line.
    if (given.positionals.size() != 1) {
        throw Failure(given.positionals.empty() ? "give the program to run, an Intel hex file (see plughost-run --help)"
                                                : "give one program, not " + std::to_string(given.positionals.size()));
    }
    args.program = given.positionals[0];
    return args;
}

}  // namespace

// Returns the run to do, or nothing when the line has already been answered, in which case main
// flushes the output and exits with 0. What cannot be accepted is thrown, never returned.
std::optional<Args> parse_args(int argc, char** argv, std::ostream& out) {
    // Skips the program's own name. An argc of 0, which a caller of exec can bring about, gives an
    // empty span instead of a length of -1 turned into a huge size.
    const std::span<char* const> words(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
    Given given;
    // The tool's name, not the file to run: that one arrives in positionals and ends up in
    // Args::program.
    given.program = "plughost-run";
    plughost::parse_options(kOptions, {}, words, " (see plughost-run --help)", given);
    if (given.help) {
        print_help(out);
        return std::nullopt;
    }
    if (given.version) {
        out << "plughost-run " << PLUGHOST_RUN_VERSION << " (z80ex " << z80ex_get_version()->as_string << ")\n";
        return std::nullopt;
    }
    // Walks over pointers to the two fields so that the address tells which one is at hand. The
    // man page comes first and the function returns after one file, so if both are asked for only
    // the man page is written.
    for (const std::optional<std::string>* path : {&given.man_page, &given.bash_completion}) {
        if (*path) {
            const bool man = path == &given.man_page;
            std::ofstream file(**path);
            if (man) {
                write_man_page(file);
            } else {
                plughost::write_bash_completion(file, "plughost-run", kOptions, Completion::File);
            }
            // One test covers the opening, the writing and the flush: a stream that failed at any
            // of them stays failed. Without the flush, an error in the last buffered bytes would
            // surface only in the destructor, which cannot report it, and the build would take a
            // cut-off file for a good one.
            if (!file.flush()) {
                throw Failure(std::string("cannot write the ") + (man ? "man page" : "bash completion") + " to " +
                              quoted(**path));
            }
            return std::nullopt;
        }
    }
    return run_arguments(given);
}

}  // namespace plughost_run
