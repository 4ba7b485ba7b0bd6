#include "options.h"

#include <z80ex/z80ex.h>

#include <array>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plughost/cli/bash_completion.h"
#include "tools/plughost/cli/cli.h"
#include "tools/plughost/cli/failure.h"
#include "tools/plughost/cli/roff.h"

#ifndef PLUGHOST_RUN_VERSION
#define PLUGHOST_RUN_VERSION "0"
#endif
#ifndef PLUGHOST_RUN_DATE
#define PLUGHOST_RUN_DATE ""
#endif

namespace plughost_run {

namespace {

using plughost::Failure;
using plughost::quoted;

using plughost::Completion;
using plughost::Option;

constexpr std::array kOptions{
    Option{.name = "--mmu",
           .argument = "LIB",
           .help = "the MMU plug-in",
           .default_note = "the built or installed pagewarden",
           .completion = Completion::File},
    Option{.name = "--glyph",
           .argument = "LIB",
           .help = "the glyph plug-in that paints --png",
           .default_note = "the built or installed glyphblit",
           .completion = Completion::File},
    Option{.name = "--plugins",
           .argument = "DIR",
           .help = "look for the default plug-ins in DIR",
           .completion = Completion::Folder},
    Option{.name = "--flat", .argument = {}, .help = "run with no MMU, memory reached directly: the baseline"},
    Option{.name = "--compare",
           .argument = {},
           .help = "run flat and through the MMU and compare instructions, T-states, registers, memory, console "
                   "output, how each ended, and the accessed bits against the pages the flat run touched; exit 1 "
                   "naming the first difference"},
    Option{.name = "--mbase",
           .argument = "HEX",
           .help = "the eZ80's MBASE: the virtual address is MBASE << 16 | the 16-bit address",
           .default_value = "0xd3",
           .range = {.least = 0, .most = 0xFF, .hex = true}},
    Option{.name = "--seed",
           .argument = "N",
           .help = "vary the physical layout: where the tables and frames lie",
           .default_value = "1",
           .range = {.least = 0, .most = UINT32_MAX}},
    Option{.name = "--absent",
           .argument = "ADDR",
           .help = "leave the page holding ADDR absent (repeat, or join with commas); only pages the program does "
                   "not fill",
           .range = {.least = 0, .most = 0xFFFF},
           .repeatable = true},
    Option{.name = "--precise",
           .argument = {},
           .help = "undo the faulting instruction (its writes, its registers) before reporting"},
    Option{.name = "--demand",
           .argument = {},
           .help = "start the pages the program does not fill absent and map each on its first fault, restarting "
                   "the instruction"},
    Option{.name = "--max-instructions",
           .argument = "N",
           .help = "end the run after N instructions",
           .default_value = "1000000000",
           .range = {.least = 1, .most = UINT32_MAX}},
    Option{.name = "--json",
           .argument = {},
           .help = "print the run as JSON: instructions, T-states, memory accesses, seconds, exit status, output, "
                   "faults, registers"},
    Option{.name = "--png",
           .argument = "FILE",
           .help = "paint the console through the glyph plug-in with the built-in font into a PNG",
           .completion = Completion::File},
    Option{.name = "--trace",
           .argument = "N",
           .help = "print the first N calls of the bus and fault functions, as plughost walk does",
           .default_value = "0",
           .range = {.least = 0, .most = 1000000}},
    Option{.name = "--save-memory",
           .argument = "FILE",
           .help = "write the final 64 KiB as the CPU sees it",
           .completion = Completion::File},
    Option{.name = "-h", .argument = {}, .help = "print this help", .alias = "--help"},
    Option{.name = "--version", .argument = {}, .help = "print the version"},
    // The build's own use: the man page and the bash completion, written
    // from these declarations.
    Option{.name = "--generate-man-page",
           .argument = "FILE",
           .help = "write plughost-run(1) to FILE",
           .completion = Completion::File,
           .hidden = true},
    Option{.name = "--generate-bash-completion",
           .argument = "FILE",
           .help = "write the bash completion to FILE",
           .completion = Completion::File,
           .hidden = true},
};

using plughost::Example;

constexpr std::array kExamples{
    Example{"plughost-run hello.ihx", "runs hello through pagewarden and prints what it writes"},
    Example{"plughost-run --compare sieve.ihx", "runs the sieve flat and paged and says whether they agree"},
    Example{"plughost-run --compare --mmu ./libmymmu.so pi.ihx", "holds another MMU plug-in to the flat run"},
    Example{"plughost-run --mbase 0x12 --precise store_code.ihx",
            "reports the store to 0x0100 as a write fault at 0x00120100, undone"},
    Example{"plughost-run --json --png screen.png crc32.ihx", "the run as JSON, and the console as a picture"},
};

constexpr std::string_view kSummary = "run a Z80 program on a real CPU core through an MMU plug-in";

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

constexpr std::string_view kExitText =
    "0-255 the program's own exit status (port 0x02, or 0 after HALT); with --compare 0 when the runs agree "
    "and 1 when they differ; 2 bad usage or input; 3 the program faulted; 4 --max-instructions reached.";

constexpr size_t kWidth = 79;

void print_help(std::ostream& out) {
    out << "usage: plughost-run [OPTION...] PROGRAM.ihx\n\n" << kSummary << ".\n";
    for (const std::string_view para : kMachine) {
        out << "\n" << plughost::wrapped(para, 0, kWidth);
    }
    std::vector<const Option*> shown;
    for (const Option& o : kOptions) {
        if (!o.hidden) {
            shown.push_back(&o);
        }
    }
    out << "\noptions:\n";
    plughost::print_options(out, shown);
    out << "\nexamples:\n";
    plughost::print_examples(out, kExamples);
    out << "\n" << plughost::wrapped("exit status: " + std::string(kExitText), 0, kWidth);
}

void write_man_page(std::ostream& out) {
    using plughost::roff;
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
    out << ".SH EXIT STATUS\n"
        << roff(kExitText) << "\n"
        << ".SH COPYRIGHT\nplughost\\-run links z80ex and is distributed under the GNU General Public License, "
        << "version 2 or later; the plug-ins it loads are under the Expat licence.\n"
        << ".SH \"SEE ALSO\"\n.BR plughost (1),\nwhich checks MMU and glyph plug-ins against their interface and "
        << "works with memory images.\n"
        << ".PP\nIn the project's source: \\fIdocs/host\\-guide.md\\fR, wiring the plug-ins into a CPU core as "
        << "plughost\\-run does.\n";
}

// The machine's options from the declarations: every lookup is made on
// every parse, so that one of a name the table lacks fails every run.
MachineOptions machine_options(const plughost::Args& given) {
    MachineOptions machine;
    machine.mbase = static_cast<uint8_t>(plughost::number_option(given, "--mbase"));
    machine.seed = plughost::number_option(given, "--seed");
    for (const std::string& list : given.values_of("--absent")) {
        size_t start = 0;
        for (;;) {
            const size_t comma = list.find(',', start);
            const std::string one = list.substr(start, comma - start);
            machine.absent[plughost::number_option(given, "--absent", one) >> 12] = true;
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    machine.precise = given.has("--precise");
    machine.demand = given.has("--demand");
    machine.max_instructions = plughost::number_option(given, "--max-instructions");
    machine.trace_limit = plughost::number_option(given, "--trace");
    return machine;
}

// What the run is to do, once the line asked for a run; the options that
// cannot go together refused.
Args run_arguments(const plughost::Args& given) {
    Args args;
    args.machine = machine_options(given);
    args.mmu = given.value("--mmu");
    args.glyph = given.value("--glyph");
    args.plugins_dir = given.value("--plugins");
    args.png = given.value("--png");
    args.save_memory = given.value("--save-memory");
    args.json = given.has("--json");
    if (args.save_memory == "-") {
        // Standard output carries the console or the JSON.
        throw Failure("--save-memory needs a file name, not - (standard output holds the run)");
    }
    const bool flat = given.has("--flat");
    const bool compare = given.has("--compare");
    if (flat && compare) {
        throw Failure("give one of --flat and --compare");
    }
    args.mode = flat ? Mode::Flat : compare ? Mode::Compare : Mode::Paged;
    const bool any_absent = !given.values_of("--absent").empty();
    if (flat && (args.machine.precise || args.machine.demand || args.mmu || any_absent)) {
        throw Failure("--flat runs with no MMU: --mmu, --precise, --demand and --absent need one");
    }
    if (given.positionals.size() != 1) {
        throw Failure(given.positionals.empty() ? "give the program to run, an Intel hex file (see plughost-run --help)"
                                                : "give one program, not " + std::to_string(given.positionals.size()));
    }
    args.program = given.positionals[0];
    return args;
}

}  // namespace

std::optional<Args> parse_args(int argc, char** argv, std::ostream& out) {
    const std::span<char* const> words(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
    const plughost::Args given = plughost::parse_options(kOptions, {}, words, " (see plughost-run --help)");
    if (given.has("--help")) {
        print_help(out);
        return std::nullopt;
    }
    if (given.has("--version")) {
        out << "plughost-run " << PLUGHOST_RUN_VERSION << " (z80ex " << z80ex_get_version()->as_string << ")\n";
        return std::nullopt;
    }
    for (const std::string_view kind : {"--generate-man-page", "--generate-bash-completion"}) {
        if (const std::optional<std::string> path = given.value(kind)) {
            const bool man = kind == "--generate-man-page";
            std::ofstream file(*path);
            if (man) {
                write_man_page(file);
            } else {
                plughost::write_bash_completion(file, "plughost-run", kOptions, Completion::File);
            }
            if (!file.flush()) {
                throw Failure(std::string("cannot write the ") + (man ? "man page" : "bash completion") + " to " +
                              quoted(*path));
            }
            return std::nullopt;
        }
    }
    return run_arguments(given);
}

}  // namespace plughost_run
