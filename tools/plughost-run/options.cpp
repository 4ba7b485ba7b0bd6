#include "options.h"

#include <z80ex/z80ex.h>

#include <array>
#include <fstream>
#include <ostream>
#include <string_view>

#include "tools/plughost/cli/failure.h"
#include "tools/plughost/readers/number.h"

#ifndef PLUGHOST_RUN_VERSION
#define PLUGHOST_RUN_VERSION "0"
#endif

namespace plughost_run {

namespace {

using plughost::Failure;
using plughost::quoted;

struct Option {
    std::string_view name;
    std::string_view argument;  // empty for a switch
    std::string_view help;
};

constexpr std::array kOptions{
    Option{"--mmu", "LIB", "the MMU plug-in (default: the built or installed pagewarden)"},
    Option{"--glyph", "LIB", "the glyph plug-in that paints --png (default: the built or installed glyphblit)"},
    Option{"--plugins", "DIR", "look for the default plug-ins in DIR"},
    Option{"--flat", "", "run with no MMU, memory reached directly: the baseline"},
    Option{"--compare", "",
           "run flat and through the MMU and compare instructions, T-states, registers, memory, console output, "
           "how each ended, and the accessed bits against the pages the flat run touched; exit 1 naming the first "
           "difference"},
    Option{"--mbase", "HEX",
           "the eZ80's MBASE: the virtual address is MBASE << 16 | the 16-bit address (default 0xd3)"},
    Option{"--seed", "N", "vary the physical layout: where the tables and frames lie (default 1)"},
    Option{"--absent", "ADDR",
           "leave the page holding ADDR absent (repeat, or join with commas); only pages the "
           "program does not fill"},
    Option{"--precise", "", "undo the faulting instruction (its writes, its registers) before reporting"},
    Option{"--demand", "",
           "start the pages the program does not fill absent and map each on its first fault, restarting the "
           "instruction"},
    Option{"--max-instructions", "N", "end the run after N instructions (default 1000000000)"},
    Option{"--json", "",
           "print the run as JSON: instructions, T-states, memory accesses, seconds, exit status, "
           "output, faults, registers"},
    Option{"--png", "FILE", "paint the console through the glyph plug-in with the built-in font into a PNG"},
    Option{"--trace", "N", "print the first N calls of the bus and fault functions, as plughost walk does"},
    Option{"--save-memory", "FILE", "write the final 64 KiB as the CPU sees it"},
    Option{"--help", "", "print this help"},
    Option{"--version", "", "print the version"},
    Option{"--generate-man-page", "FILE", "write plughost-run(1) to FILE"},
};

struct Example {
    std::string_view line;
    std::string_view what;
};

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

// text in lines of at most 79 columns, each after indent spaces, the first
// after first instead when it is given.
void wrap(std::ostream& out, std::string_view text, size_t indent, std::string_view first = {}) {
    constexpr size_t kWidth = 79;
    std::string line(first.empty() ? std::string(indent, ' ') : std::string(first));
    bool empty = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) {
            continue;
        }
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            out << line << "\n";
            line.assign(indent, ' ');
            empty = true;
        }
        if (!empty) {
            line += ' ';
        } else if (line.size() < indent) {
            line.resize(indent, ' ');
        }
        line += word;
        empty = false;
    }
    out << line << "\n";
}

void print_help(std::ostream& out) {
    out << "usage: plughost-run [OPTION...] PROGRAM.ihx\n\n" << kSummary << ".\n\n";
    for (const std::string_view para : kMachine) {
        wrap(out, para, 0);
        out << "\n";
    }
    out << "options:\n";
    constexpr size_t kColumn = 24;
    for (const Option& o : kOptions) {
        std::string head = "  " + std::string(o.name) + (o.argument.empty() ? "" : " " + std::string(o.argument));
        if (head.size() + 1 >= kColumn) {
            out << head << "\n";
            head.clear();
        }
        wrap(out, o.help, kColumn, head);
    }
    out << "\nexamples:\n";
    for (const Example& e : kExamples) {
        out << "  " << e.line << "\n";
        wrap(out, e.what, 6);
    }
    out << "\n";
    wrap(out, std::string("exit status: ") + std::string(kExitText), 0);
}

// roff text: a leading dot or quote would be a request, backslashes escapes,
// and hyphens in option names must stay hyphens.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out = "\\&" + out;
    }
    return out;
}

void write_man_page(std::ostream& out) {
    out << ".TH PLUGHOST-RUN 1 \"\" \"plughost-run " << PLUGHOST_RUN_VERSION << "\" \"User Commands\"\n"
        << ".SH NAME\nplughost\\-run \\- " << roff(kSummary) << "\n"
        << ".SH SYNOPSIS\n.B plughost\\-run\n[\\fIOPTION\\fR...] \\fIPROGRAM.ihx\\fR\n.SH DESCRIPTION\n";
    for (const std::string_view para : kMachine) {
        out << ".PP\n" << roff(para) << "\n";
    }
    out << ".SH OPTIONS\n";
    for (const Option& o : kOptions) {
        out << ".TP\n.B " << roff(o.name);
        if (!o.argument.empty()) {
            out << " \\fI" << roff(o.argument) << "\\fR";
        }
        out << "\n" << roff(o.help) << "\n";
    }
    out << ".SH EXAMPLES\n";
    for (const Example& e : kExamples) {
        out << ".TP\n.B " << roff(e.line) << "\n" << roff(e.what) << "\n";
    }
    out << ".SH EXIT STATUS\n"
        << roff(kExitText) << "\n"
        << ".SH COPYRIGHT\nplughost\\-run links z80ex and is distributed under the GNU General Public License, "
        << "version 2 or later; the plug-ins it loads are under the Expat licence.\n"
        << ".SH SEE ALSO\n.BR plughost (1)\n";
}

uint32_t number(const std::string& name, const std::string& text, uint32_t max, uint32_t min = 0) {
    return plughost::reading(name + " " + quoted(text), [&] { return plughost::readers::parse_u32(text, max, min); });
}

}  // namespace

std::optional<Args> parse_args(int argc, char** argv, std::ostream& out) {
    Args args;
    bool flat = false;
    bool compare = false;
    std::vector<std::string> positionals;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            for (++i; i < argc; ++i) {
                positionals.emplace_back(argv[i]);
            }
            break;
        }
        if (word.size() < 2 || word[0] != '-') {
            positionals.push_back(word);
            continue;
        }
        std::string name = word;
        std::optional<std::string> inline_value;
        if (const size_t eq = word.find('='); eq != std::string::npos) {
            name = word.substr(0, eq);
            inline_value = word.substr(eq + 1);
        }
        const Option* option = nullptr;
        for (const Option& o : kOptions) {
            if (o.name == name) {
                option = &o;
            }
        }
        if (option == nullptr) {
            throw Failure("unknown option " + quoted(name) + " (see plughost-run --help)");
        }
        std::string value;
        if (!option->argument.empty()) {
            if (inline_value) {
                value = *inline_value;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                throw Failure(name + " needs " + std::string(option->argument));
            }
        } else if (inline_value) {
            throw Failure(name + " takes no value");
        }
        if (name == "--help") {
            print_help(out);
            return std::nullopt;
        } else if (name == "--version") {
            out << "plughost-run " << PLUGHOST_RUN_VERSION << " (z80ex " << z80ex_get_version()->as_string << ")\n";
            return std::nullopt;
        } else if (name == "--generate-man-page") {
            std::ofstream file(value);
            write_man_page(file);
            if (!file.flush()) {
                throw Failure("cannot write the man page to " + quoted(value));
            }
            return std::nullopt;
        } else if (name == "--mmu") {
            args.mmu = value;
        } else if (name == "--glyph") {
            args.glyph = value;
        } else if (name == "--plugins") {
            args.plugins_dir = value;
        } else if (name == "--flat") {
            flat = true;
        } else if (name == "--compare") {
            compare = true;
        } else if (name == "--mbase") {
            // Hex, as the register is written, with or without 0x.
            const bool prefixed = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
            const std::string hex = prefixed ? value : "0x" + value;
            args.machine.mbase = static_cast<uint8_t>(
                plughost::reading(name + " " + quoted(value), [&] { return plughost::readers::parse_u32(hex, 0xFF); }));
        } else if (name == "--seed") {
            args.machine.seed = number(name, value, UINT32_MAX);
        } else if (name == "--absent") {
            size_t start = 0;
            for (;;) {
                const size_t comma = value.find(',', start);
                const std::string one = value.substr(start, comma - start);
                args.machine.absent[number(name, one, 0xFFFF) >> 12] = true;
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (name == "--precise") {
            args.machine.precise = true;
        } else if (name == "--demand") {
            args.machine.demand = true;
        } else if (name == "--max-instructions") {
            args.machine.max_instructions = number(name, value, UINT32_MAX, 1);
        } else if (name == "--json") {
            args.json = true;
        } else if (name == "--png") {
            args.png = value;
        } else if (name == "--trace") {
            args.machine.trace_limit = number(name, value, 1000000);
        } else if (name == "--save-memory") {
            if (value == "-") {
                // Standard output carries the console or the JSON.
                throw Failure("--save-memory needs a file name, not - (standard output holds the run)");
            }
            args.save_memory = value;
        }
    }
    if (flat && compare) {
        throw Failure("give one of --flat and --compare");
    }
    args.mode = flat ? Mode::Flat : compare ? Mode::Compare : Mode::Paged;
    bool any_absent = false;
    for (const bool absent : args.machine.absent) {
        any_absent = any_absent || absent;
    }
    if (flat && (args.machine.precise || args.machine.demand || args.mmu || any_absent)) {
        throw Failure("--flat runs with no MMU: --mmu, --precise, --demand and --absent need one");
    }
    if (positionals.size() != 1) {
        throw Failure(positionals.empty() ? "give the program to run, an Intel hex file (see plughost-run --help)"
                                          : "give one program, not " + std::to_string(positionals.size()));
    }
    args.program = positionals[0];
    return args;
}

}  // namespace plughost_run
