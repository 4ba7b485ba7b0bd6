// plughost-run: runs a Z80 program on z80ex with every memory access
// through an MMU plug-in, for host authors who want to see the plug-ins in
// a real CPU loop and what they cost there.  z80ex is GPL-2+, so this
// program is too; the plug-ins and plughost never link it.
#include <z80ex/z80ex.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "contract/plugin_exports.h"
#include "hostkit/hex_text.h"
#include "intel_hex.h"
#include "machine.h"
#include "options.h"
#include "screen.h"
#include "tools/plughost/cli/failure.h"
#include "tools/plughost/cli/json_text.h"
#include "tools/plughost/cli/output_file.h"
#include "tools/plughost/cli/plugins.h"
#include "tools/plughost/readers/file_bytes.h"
#include "tools/plughost/readers/number.h"

namespace plughost_run {

namespace {

using hostkit::hex16;
using hostkit::hex32;
using hostkit::hex_byte;
using plughost::Failure;
using plughost::quoted;

// Console bytes are Latin-1; JSON wants UTF-8.
std::string utf8_of(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        // The cast comes first because char may be signed: a byte such as 0xE9 would then be
        // negative and pass the test below as if it were ASCII.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // Two bytes are enough for 0x80 to 0xFF: the first carries the top two bits, the
            // second the low six. 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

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

// Prints where the fault happened, then the walk's account, then the instruction's writes.
// f.undone picks the wording for the writes, since it decides whether the old byte or the new one
// is the value to show first.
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
        // For a byte that held 00 and was overwritten with 41, an undone write shows 00 and then
        // mentions the 41; one left in place shows 41 and then the 00 it replaced.
        out << "  " << (f.undone ? "undone: " : "left: ") << hex16(w.address) << " = "
            << hex_byte(f.undone ? w.before : w.value)
            << (f.undone ? " (the instruction had written " + hex_byte(w.value) + ")"
                         : " (was " + hex_byte(w.before) + ")")
            << "\n";
    }
    if (f.undone) {
        out << "  (--precise: the instruction is undone, registers as before it)\n";
    }
}

// Writes one run as a single object with no newline after it, so that print_json_runs can nest it.
// Output, disassembly and explanation go through json_string; the mode, ending, access and
// register names are put between quotes as they stand, so they must need no escaping.
void print_json(std::ostream& out, const RunResult& r, const char* mode) {
    out << "{\"mode\": \"" << mode << "\", \"instructions\": " << r.instructions << ", \"t_states\": " << r.t_states
        << ", \"memory_accesses\": " << r.memory_accesses << ", \"seconds\": " << r.seconds << ", \"ending\": \""
        << ending_name(r.ending) << "\", \"exit_status\": " << r.exit_status
        << ", \"demand_faults\": " << r.demand_faults << ", \"output\": " << plughost::json_string(utf8_of(r.output))
        << ", \"registers\": {";
    // The values and kRegisterNames share one order and one length, so the index pairs them.
    for (size_t i = 0; i < r.registers.values.size(); ++i) {
        out << (i ? ", " : "") << "\"" << kRegisterNames[i] << "\": " << r.registers.values[i];
    }
    // The page sets go out as bit masks in decimal: pages 0 and 8 give 1 + 256 = 257. The faults
    // array is empty or holds one object, as a run carries at most one report.
    out << "}, \"touched_pages\": " << r.touched << ", \"accessed_pages\": " << r.accessed << ", \"faults\": [";
    if (r.fault) {
        const FaultReport& f = *r.fault;
        out << "{\"address\": " << f.address << ", \"access\": \"" << access_name(f.access)
            << "\", \"instruction_address\": " << f.instruction_address << ", \"bytes\": [";
        for (size_t i = 0; i < f.bytes.size(); ++i) {
            // int{} makes the byte print as a number; a uint8_t streamed directly would come out
            // as a character.
            out << (i ? ", " : "") << int{f.bytes[i]};
        }
        out << "], \"disassembly\": " << plughost::json_string(f.disassembly)
            << ", \"explanation\": " << plughost::json_string(f.explanation)
            << ", \"undone\": " << (f.undone ? "true" : "false") << ", \"writes\": [";
        for (size_t i = 0; i < f.writes.size(); ++i) {
            out << (i ? ", " : "") << "{\"address\": " << f.writes[i].address
                << ", \"value\": " << int{f.writes[i].value} << ", \"before\": " << int{f.writes[i].before} << "}";
        }
        out << "]}";
    }
    out << "], \"trace\": [";
    for (size_t i = 0; i < r.trace.size(); ++i) {
        const hostkit::Event& e = r.trace[i];
        out << (i ? ", " : "");
        // trace_results is read at the same index as trace, so the two must stay aligned across
        // fault events too, although no result is printed for those. Bit 0 of the flags tells a
        // read from a write.
        if (e.kind == hostkit::Event::Kind::Fault) {
            out << "{\"call\": \"fault\", \"address\": " << e.address << "}";
        } else {
            out << "{\"call\": \"" << ((e.flags & 1u) ? "read" : "write") << "\", \"address\": " << e.address
                << ", \"data\": " << e.data << ", \"flags\": " << e.flags << ", \"returned\": " << r.trace_results[i]
                << "}";
        }
    }
    out << "]}";
}

// Numbers the calls from 1 and adds the returned word for bus calls only. An empty trace prints
// nothing.
void print_trace(std::ostream& out, const RunResult& r) {
    for (size_t i = 0; i < r.trace.size(); ++i) {
        out << "  " << i + 1 << ". " << hostkit::describe(r.trace[i]);
        if (r.trace[i].kind == hostkit::Event::Kind::Bus) {
            out << " -> " << hex32(r.trace_results[i]);
        }
        out << "\n";
    }
}

// A fault or a reached limit replaces the program's status with a fixed one. The switch has no
// default, so a compiler that warns about unhandled enumerators will point here when Ending gains
// a value.
int exit_status_of(const RunResult& r) {
    switch (r.ending) {
        case Ending::Fault:
            return kExitFault;
        case Ending::Limit:
            return kExitLimit;
        case Ending::Halt:
        case Ending::Exit:
            break;
    }
    return r.exit_status;
}

// The program the arguments name, refused when an --absent page is one
// it fills.
Program load_program(const Args& args) {
    const std::vector<uint8_t> file = plughost::reading(
        "program " + quoted(args.program), [&] { return plughost::readers::read_file(args.program, 1u << 24); });
    // Declared outside the try so that it outlives it. The parser is given only the text, so its
    // error is caught here and joined to the program's name; its message has to read as the rest
    // of that sentence.
    Program program;
    try {
        program = parse_intel_hex(std::string(file.begin(), file.end()));
    } catch (const HexError& e) {
        throw Failure("program " + quoted(args.program) + " " + e.what());
    }
    // The check waits until here because the options are parsed before the program is read.
    // Shifting a page number left by 12 gives its first address: page 9 is reported as 0x9000.
    for (uint32_t page = 0; page < kPages; ++page) {
        if (args.machine.absent[page] && program.filled[page]) {
            throw Failure("--absent " + hex16(page << 12) + ": the program fills that page; absent pages are among " +
                          "those it leaves empty");
        }
    }
    return program;
}

// The run or runs as JSON on standard output: one object, or with
// --compare both and their difference.
void print_json_runs(const Args& args, const std::optional<RunResult>& flat, const std::optional<RunResult>& paged,
                     const std::string& difference) {
    // Compare mode dereferences both runs unchecked, so both must be set; otherwise one is enough.
    // Agreement is written as null, not as an empty string.
    if (args.mode == Mode::Compare) {
        std::cout << "{\"flat\": ";
        print_json(std::cout, *flat, "flat");
        std::cout << ",\n \"paged\": ";
        print_json(std::cout, *paged, "paged");
        std::cout << ",\n \"difference\": "
                  << (difference.empty() ? std::string("null") : plughost::json_string(difference)) << "}\n";
    } else {
        print_json(std::cout, paged ? *paged : *flat, paged ? "paged" : "flat");
        std::cout << "\n";
    }
}

// The console on standard output; the trace, the fault, a run past its
// limit and the comparison on standard error.
void print_text_run(const Args& args, const RunResult& shown, const std::optional<RunResult>& flat,
                    const std::string& mmu_path, const std::string& difference) {
    // The flush puts the program's own output out before the diagnostics that follow on the other
    // stream.
    std::cout << shown.output << std::flush;
    print_trace(std::cerr, shown);
    if (shown.fault) {
        print_fault_text(std::cerr, *shown.fault);
    }
    if (shown.ending == Ending::Limit) {
        std::cerr << "plughost-run: the program ran " << shown.instructions << " instructions without ending "
                  << "(--max-instructions)\n";
    }
    // On agreement the flat run's figures stand for both, since compare_runs found the
    // instructions, T-states and ending equal.
    if (args.mode == Mode::Compare) {
        if (difference.empty()) {
            std::cerr << "plughost-run: flat and " << mmu_path << " agree: " << flat->instructions << " instructions, "
                      << flat->t_states << " T-states, ending " << ending_name(flat->ending) << " " << flat->exit_status
                      << "\n";
        } else {
            std::cerr << "plughost-run: flat and " << mmu_path << " differ: " << difference << "\n";
        }
    }
}

// Loads the program, makes the one or two runs the mode asks for, then writes the picture, the
// report and the memory image, in that order. Failures travel up to main as exceptions.
int run_command(const Args& args) {
    const Program program = load_program(args);
    const MachineOptions& options = args.machine;
    // Checked before the run, so that a long program is not executed only for its picture to be
    // refused.
    if (args.png) {
        plughost::refuse_terminal_output(*args.png, "a PNG picture");
    }

    std::optional<RunResult> flat;
    std::optional<RunResult> paged;
    std::string mmu_path;
    // Declared at function level because run_paged uses its exports after the block that opens the
    // plug-in has ended. In flat mode it is never filled and no MMU plug-in is looked for.
    contract::LoadedMmu mmu;
    if (args.mode != Mode::Flat) {
        mmu_path = args.mmu ? *args.mmu : plughost::find_plugin(args.plugins_dir, "pagewarden");
        mmu = plughost::open_mmu(mmu_path);
    }
    if (args.mode != Mode::Paged) {
        flat = run_flat(program, options);
    }
    if (args.mode != Mode::Flat) {
        paged = run_paged(program, options, mmu.exports);
    }
    // The paged run wins when there are two, so with --compare the console, picture, trace and
    // saved memory are the paged run's. One of the two is set in every mode.
    const RunResult& shown = paged ? *paged : *flat;

    std::string difference;
    if (args.mode == Mode::Compare) {
        difference = compare_runs(*flat, *paged);
    }
    // The picture comes before the report: if the glyph plug-in or the PNG file fails with an
    // exception, nothing has been printed on standard output yet.
    if (args.png) {
        const std::string glyph_path = args.glyph ? *args.glyph : plughost::find_plugin(args.plugins_dir, "glyphblit");
        const contract::LoadedGlyph glyph = plughost::open_glyph(glyph_path);
        write_screen_png(*args.png, shown.output, glyph.exports);
    }

    if (args.json) {
        print_json_runs(args, flat, paged, difference);
    } else {
        print_text_run(args, shown, flat, mmu_path, difference);
    }
    if (args.save_memory) {
        plughost::write_output(*args.save_memory, shown.memory);
    }
    // With --compare the verdict replaces the program's status: a program that exits with 7 in
    // both runs gives 0 when they agree.
    if (args.mode == Mode::Compare) {
        return difference.empty() ? 0 : kExitDiffer;
    }
    return exit_status_of(shown);
}

}  // namespace

}  // namespace plughost_run

int main(int argc, char** argv) {
    using namespace plughost_run;
    // Both handlers print the message and return the same status, so a standard library exception
    // such as a failed allocation ends like a usage error.
    try {
        const std::optional<Args> args = parse_args(argc, argv, std::cout);
        if (!args) {
            return 0;  // --help, --version or a generated file
        }
        return run_command(*args);
    } catch (const plughost::Failure& e) {
        std::cerr << "plughost-run: " << e.what() << "\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "plughost-run: " << e.what() << "\n";
        return kExitUsage;
    }
}
