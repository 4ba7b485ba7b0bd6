// plughost demo: one guided run of both plug-ins.  A small machine is set
// up in a recording host; a message goes through the MMU into a text-screen
// page and back through an alias, one fault of each kind is provoked, and
// the screen is painted through the glyph plug-in into a PNG.
#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>

#include "demo_machine.h"
#include "hostkit/hex_text.h"
#include "hostkit/recording_host.h"
#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/output_file.h"
#include "tools/common/cli/plugins.h"
#include "tools/common/picture/frame_buffer.h"
#include "tools/common/picture/picture_limits.h"
#include "tools/common/picture/png_writer.h"
#include "tools/common/readers/input_error.h"
#include "tools/common/readers/number.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/render/font_loading.h"
#include "tools/plughost/render/picture_options.h"

namespace plughost {

using hostkit::hex32;

namespace {

struct DemoOptions : PictureArgs {
    using Base = PictureArgs;
    std::optional<std::string> save_image;
};

constexpr auto kOptions = options_of<DemoOptions>(std::array{
    font_option("builtin", {}),
    kScaleOption,
    png_output_option("plughost-demo.png"),
    Option{.name = "--save-image",
           .argument = "FILE",
           .help = "also write the machine's physical memory, as the run left it, to FILE (written the same way as "
                   "the PNG), and print the map and walk commands that inspect it",
           .completion = Completion::File,
           .into = member<&DemoOptions::save_image>},
});

constexpr std::array kExamples{
    Example{"plughost demo", "runs the demo and writes plughost-demo.png in the current folder"},
    Example{"plughost demo --scale 2 -o demo.png", "the same picture twice as large, as demo.png"},
    Example{"plughost demo --save-image demo.mem",
            "also saves the machine's memory as demo.mem, and prints the plughost map and plughost walk commands "
            "that look into it"},
};

constexpr uint32_t kBackground = 0x102030;
constexpr uint32_t kTitle = 0xFFD75F;
constexpr uint32_t kText = 0xD0D0D0;
constexpr uint32_t kFaultText = 0xFF8787;

struct FaultCase {
    const char* kind;
    uint32_t address;
    bool read;
};

constexpr std::array<FaultCase, 4> kFaults{{
    {"unmapped directory slot", demo::kVirtUnmappedSlot, true},
    {"unmapped page", demo::kVirtUnmappedPage, true},
    {"write to a read-only page", demo::kVirtRom + 0x10, false},
    {"read from a write-only page", demo::kVirtMailbox + 0x20, true},
}};

// The host's side of the run: the MMU in front of a recording bus, and
// counts of what was asked of it.
class Machine {
public:
    explicit Machine(const contract::MmuExports& mmu) : mmu_(mmu) {
        demo::load(host.memory);
        mmu_.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
        contract::write_dirbase(mmu_, demo::kDirbase);
        control_writes += PAGEWARDEN_LANE_COUNT;
        const uint32_t back = contract::read_dirbase(mmu_);
        control_reads += PAGEWARDEN_LANE_COUNT;
        if (back != demo::kDirbase) {
            throw Failure("the MMU plug-in reads dirbase back as " + hex32(back) + " after " + hex32(demo::kDirbase) +
                          " was written");
        }
    }

    uint8_t read(uint32_t va) {
        ++reads;
        return static_cast<uint8_t>(mmu_.access(va, 0, ACC_READ));
    }
    void write(uint32_t va, uint8_t byte) {
        ++writes;
        mmu_.access(va, byte, 0);
    }

    hostkit::RecordingHost host;
    size_t reads = 0, writes = 0, control_reads = 0, control_writes = 0;

private:
    const contract::MmuExports& mmu_;
};

std::array<std::string, demo::kRows> compose_screen(const std::string& banner,
                                                    const std::vector<uint32_t>& fault_addresses) {
    std::array<std::string, demo::kRows> rows;
    rows[0] = "plughost demo: pagewarden + glyphblit";
    rows[2] = "This text was copied by the MMU from";
    rows[3] = "ram " + hex32(demo::kVirtRam) + " to the screen page";
    rows[4] = hex32(demo::kVirtScreen) + " (attribute 1), then read";
    rows[5] = "back through the alias " + hex32(demo::kVirtScreenAlias) + ".";
    rows[7] = "ROM says: " + banner;
    rows[9] = "Faults, one of each kind:";
    static constexpr std::array<const char*, 4> labels{" no directory slot", " no page", " write to ROM",
                                                       " read of mailbox"};
    for (size_t i = 0; i < 4; ++i) {
        std::string line = labels[i];
        line.resize(20, ' ');
        rows[10 + i] = line + (i < fault_addresses.size() ? hex32(fault_addresses[i]) : std::string("none"));
    }
    for (auto& row : rows) {
        row.resize(demo::kColumns, '\0');
    }
    return rows;
}

// A word as a POSIX shell reads it back: as it is when it holds only
// characters no shell treats specially, else in single quotes; a word
// with control bytes in $'...' with each such byte as \xHH, as bash, zsh
// and ksh read it, so that none of them reaches the terminal raw.
std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./+,:@%=") == std::string::npos;
    if (plain) {
        return word;
    }
    const bool control = std::any_of(word.begin(), word.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    std::string quoted = control ? "$'" : "'";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (control && (byte < 0x20 || byte == 0x7F || c == '\\' || c == '\'')) {
            quoted += "\\x" + hostkit::hex_byte(byte);
        } else if (!control && c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<uint8_t> physical_image(const hostkit::SparseMemory& memory) {
    std::vector<uint8_t> bytes(demo::kPhysicalBytes);
    for (uint32_t a = 0; a < demo::kPhysicalBytes; ++a) {
        bytes[a] = memory.read8(a);
    }
    return bytes;
}

uint32_t row_color(size_t row) {
    if (row == 0) {
        return kTitle;
    }
    return row >= 10 ? kFaultText : kText;
}

// Where the run writes: the PNG (- for standard output) and, if asked,
// the memory image, which must be a file of its own.
struct DemoOutputs {
    std::string png;
    std::optional<std::string> image;
};

DemoOutputs demo_outputs(const DemoOptions& args) {
    if (!args.positionals.empty()) {
        throw Failure("unexpected argument " + quoted(args.positionals[0]) + " (see plughost demo --help)");
    }
    DemoOutputs outputs{args.output, args.save_image};
    refuse_terminal_output(outputs.png, "a PNG");
    if (outputs.image == "-") {
        throw Failure("--save-image needs a file name, not - (standard output holds the account or the PNG)");
    }
    return outputs;
}

// The ROM banner, through translated reads of a read-only page; then a
// write to the write-only page.
std::string read_banner(Machine& m) {
    std::string banner;
    for (uint32_t i = 0; i < demo::kRomBanner.size(); ++i) {
        banner.push_back(static_cast<char>(m.read(demo::kVirtRom + i)));
    }
    m.write(demo::kVirtMailbox, 0x01);
    return banner;
}

// One fault of each kind; the addresses are what the fault function got.
std::vector<uint32_t> provoke_faults(Machine& m, const std::string& mmu_path) {
    const hostkit::Trace& trace = m.host.trace;
    std::vector<uint32_t> fault_addresses;
    for (const FaultCase& f : kFaults) {
        const size_t before = trace.size();
        if (f.read) {
            m.read(f.address);
        } else {
            m.write(f.address, 0xEE);
        }
        for (size_t i = before; i < trace.size(); ++i) {
            if (trace[i].kind == hostkit::Event::Kind::Fault) {
                fault_addresses.push_back(trace[i].address);
            }
        }
    }
    if (fault_addresses.size() != kFaults.size()) {
        throw Failure("the MMU plug-in " + quoted(mmu_path) + " reported " + std::to_string(fault_addresses.size()) +
                      " faults for the " + std::to_string(kFaults.size()) + " failing accesses (see plughost check)");
    }
    return fault_addresses;
}

constexpr uint32_t kScreenBytes = demo::kRows * demo::kColumns;

// The loader puts the message in ram; the copy to the screen goes through
// the MMU, byte by byte, and so does reading it back through the alias.
std::vector<uint8_t> copy_message(Machine& m, const std::array<std::string, demo::kRows>& rows) {
    const uint32_t ram_phys = demo::kPages[0].phys;
    for (uint32_t r = 0; r < demo::kRows; ++r) {
        for (uint32_t c = 0; c < demo::kColumns; ++c) {
            m.host.memory.write8(ram_phys + r * demo::kColumns + c, static_cast<uint8_t>(rows[r][c]));
        }
    }
    for (uint32_t i = 0; i < kScreenBytes; ++i) {
        m.write(demo::kVirtScreen + i, m.read(demo::kVirtRam + i));
    }
    std::vector<uint8_t> screen(kScreenBytes);
    for (uint32_t i = 0; i < kScreenBytes; ++i) {
        screen[i] = m.read(demo::kVirtScreenAlias + i);
        if (screen[i] != static_cast<uint8_t>(rows[i / demo::kColumns][i % demo::kColumns])) {
            throw Failure("the screen read back through " + hex32(demo::kVirtScreenAlias) +
                          " differs from what was written at byte " + std::to_string(i) + " (see plughost check)");
        }
    }
    return screen;
}

// The screen painted one cell per byte, a one-cell margin round it, and
// enlarged scale times.
struct Painted {
    FrameBuffer picture;
    size_t glyphs = 0;
};

Painted paint_screen(const GlyphPlugin& glyph, const readers::Font& font, const std::vector<uint8_t>& screen,
                     uint32_t scale) {
    FrameBuffer frame(static_cast<int32_t>((demo::kColumns + 2) * 8), static_cast<int32_t>((demo::kRows + 2) * 8),
                      kBackground);
    size_t glyphs = 0;
    for (uint32_t i = 0; i < kScreenBytes; ++i) {
        if (screen[i] == 0) {
            continue;
        }
        const auto col = static_cast<int32_t>(i % demo::kColumns), row = static_cast<int32_t>(i / demo::kColumns);
        frame.paint(glyph.exports, font.glyphs, 8 * (col + 1), 8 * (row + 1), font.glyph_or_replacement(screen[i]),
                    row_color(static_cast<size_t>(row)));
        ++glyphs;
    }
    return {scaled(frame, static_cast<int32_t>(scale)), glyphs};
}

// Everything the account tells of one run.
struct DemoRun {
    std::string mmu_path, glyph_path;
    const ChosenFont& font;
    const Machine& machine;
    std::string banner;
    std::vector<uint32_t> fault_addresses;
    std::vector<uint8_t> screen;
    Painted painted;
};

// Each page: where it maps, its permissions and attribute, its entry as the
// run left it; and how many had their accessed bit set.
void print_pages(std::ostream& out, const hostkit::SparseMemory& memory, size_t& accessed, std::string& untouched) {
    for (const demo::Page& page : demo::kPages) {
        const uint32_t entry = demo::entry_of(memory, page);
        const bool set = (entry & PG_ACCESSED) != 0;
        accessed += set;
        if (!set) {
            untouched += (untouched.empty() ? "" : ", ") + std::string(page.name);
        }
        std::string name(page.name);
        name.resize(13, ' ');
        std::string attr = (entry & PG_ATTREN) ? "attr " + std::to_string((entry & PG_ATTR) >> PAGEWARDEN_PG_ATTR_SHIFT)
                                               : std::string("no attr");
        attr.resize(7, ' ');
        out << "  " << name << hex32(page.virt) << " -> " << hex32(page.phys) << "  " << ((entry & PG_READ) ? 'r' : '-')
            << ((entry & PG_WRITE) ? 'w' : '-') << "  " << attr << "  entry " << hex32(entry)
            << (set ? "  accessed" : "") << "\n";
    }
}

// What the bus saw: reads, writes, and the final accesses by attribute code.
void print_bus(std::ostream& out, const hostkit::Trace& trace) {
    size_t bus_reads = 0, bus_writes = 0;
    std::map<uint32_t, size_t> by_attribute;
    for (const hostkit::Event& e : trace) {
        if (e.kind != hostkit::Event::Kind::Bus) {
            continue;
        }
        (e.flags & ACC_READ) ? ++bus_reads : ++bus_writes;
        if (e.flags & ACC_ATTRMARK) {
            ++by_attribute[(e.flags & ACC_ATTR) >> PAGEWARDEN_ACC_ATTR_SHIFT];
        }
    }
    out << "bus: " << bus_reads << " reads, " << bus_writes << " writes\n"
        << "final accesses with an attribute code:";
    for (const auto& [code, count] : by_attribute) {
        out << " " << code << " x" << count;
    }
}

void print_faults(std::ostream& out, const std::vector<uint32_t>& fault_addresses) {
    out << "faults: " << fault_addresses.size() << "\n";
    for (size_t i = 0; i < kFaults.size(); ++i) {
        std::string kind = kFaults[i].kind;
        kind.resize(28, ' ');
        out << "  " << kind << (kFaults[i].read ? "read  " : "write ") << hex32(kFaults[i].address)
            << " -> fault function got " << hex32(fault_addresses[i]) << "\n";
    }
}

void print_screen(std::ostream& out, const std::vector<uint8_t>& screen) {
    out << "screen (" << demo::kColumns << "x" << demo::kRows << " cells, as read back):\n";
    for (uint32_t r = 0; r < demo::kRows; ++r) {
        std::string line;
        for (uint32_t c = 0; c < demo::kColumns; ++c) {
            const uint8_t b = screen[r * demo::kColumns + c];
            line.push_back(b ? static_cast<char>(b) : ' ');
        }
        out << "  |" << line << "|\n";
    }
}

// The map and walk command lines that look into the saved image, with the
// same program and plug-ins as this run, so that they run as printed from
// the same folder.
void print_image_commands(std::ostream& out, const DemoOptions& args, const std::string& image) {
    const std::string program = shell_word(args.program);
    const std::string plugins = args.plugins_dir ? " --plugins " + shell_word(*args.plugins_dir) : "";
    const std::string inspect = " --image " + shell_word(image) + " --dirbase " + hex32(demo::kDirbase);
    std::string walks;
    for (const uint32_t a : demo::kWalkExamples) {
        walks += " " + hex32(a);
    }
    out << "memory image: " << hostkit::escaped(image) << " (" << demo::kPhysicalBytes
        << " bytes of physical memory from 0x00000000, as the run left it); look into it with:\n"
        << "  " << program << " map" << inspect << "\n"
        << "  " << program << plugins << " walk" << inspect << walks << "\n";
}

// The account of the run, from the plug-ins used to the picture written.
void print_account(std::ostream& out, const DemoRun& run, const DemoOutputs& outputs, const DemoOptions& args) {
    const Machine& m = run.machine;
    out << "plughost demo: a small machine through the pagewarden and glyphblit plug-ins\n"
        << "  MMU plug-in:   " << run.mmu_path << "\n"
        << "  glyph plug-in: " << run.glyph_path << "\n"
        << "  font:          " << run.font.name << " (" << run.font.font.format << ", " << run.font.font.glyph_count
        << " glyphs)\n";
    out << "machine: page directory at " << hex32(demo::kDirbase) << ", tables at " << hex32(demo::kPhysTable0)
        << " and " << hex32(demo::kPhysTable3) << "\n";
    size_t accessed = 0;
    std::string untouched;
    print_pages(out, m.host.memory, accessed, untouched);
    out << "message: " << kScreenBytes << " bytes copied from " << hex32(demo::kVirtRam) << " to "
        << hex32(demo::kVirtScreen) << ", read back through " << hex32(demo::kVirtScreenAlias) << ": identical\n"
        << "rom banner: \"" << run.banner << "\", " << run.banner.size() << " reads of " << hex32(demo::kVirtRom)
        << "\n";
    print_faults(out, run.fault_addresses);
    out << "accesses: " << m.reads + m.writes << " translated (" << m.reads << " reads, " << m.writes << " writes), "
        << run.fault_addresses.size() << " faulted; " << m.control_writes + m.control_reads
        << " control-register accesses\n";
    print_bus(out, m.host.trace);
    out << "\naccessed bits set: " << accessed << " of " << demo::kPages.size() << " pages";
    if (!untouched.empty()) {
        out << " (never touched: " << untouched << ")";
    }
    out << "\nglyphs painted: " << run.painted.glyphs << "\n";
    print_screen(out, run.screen);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(outputs.png, ec);
    out << "picture: "
        << (outputs.png == "-" ? std::string("standard output")
            : ec               ? hostkit::escaped(outputs.png)
                               : hostkit::escaped(absolute.string()))
        << " (" << run.painted.picture.width << "x" << run.painted.picture.height << ")\n";
    if (outputs.image) {
        print_image_commands(out, args, *outputs.image);
    }
}

}  // namespace

static int run_demo(const DemoOptions& args) {
    const DemoOutputs outputs = demo_outputs(args);
    // Both named before any work, so that two names for one file are
    // refused before anything is written.
    OutputSet files;
    const size_t png = files.add(outputs.png, "-o");
    const size_t image = outputs.image ? files.add(*outputs.image, "--save-image") : 0;
    const uint32_t scale = args.scale;
    const ChosenFont chosen = choose_font(args.font, FontDefault::Builtin);
    const std::string mmu_path = find_plugin(args.plugins_dir, "pagewarden");
    const std::string glyph_path = find_plugin(args.plugins_dir, "glyphblit");
    MmuPlugin mmu = open_mmu(mmu_path);
    GlyphPlugin glyph = open_glyph(glyph_path);

    Machine m(mmu.exports);
    std::string banner = read_banner(m);
    std::vector<uint32_t> fault_addresses = provoke_faults(m, mmu_path);
    std::vector<uint8_t> screen = copy_message(m, compose_screen(banner, fault_addresses));
    Painted painted = paint_screen(glyph, chosen.font, screen, scale);
    files.put(png, png_bytes(outputs.png, painted.picture));
    if (outputs.image) {
        files.put(image, physical_image(m.host.memory));
    }
    files.commit();
    const DemoRun run{mmu_path,          glyph_path,        chosen, m, std::move(banner), std::move(fault_addresses),
                      std::move(screen), std::move(painted)};
    // With the picture on standard output, the account goes to standard
    // error so that it does not mix with the PNG.
    print_account(outputs.png == "-" ? std::cerr : std::cout, run, outputs, args);
    return kExitOk;
}

const Command demo_command{
    .name = "demo",
    .summary = "one guided run of both plug-ins, ending in a PNG",
    .operands = {},
    .description =
        "One guided run of both plug-ins.  It models a small machine (physical memory, a page directory and two "
        "page tables with pages of each permission kind and attribute code), copies a message with translated "
        "reads and writes into a virtual text-screen page, reads it back through a read-only alias of that page, "
        "provokes one fault of each kind, then paints the screen through the glyph plug-in into a 24-bit "
        "bottom-up frame buffer and writes it as a PNG.  It prints what happened: accesses, bus reads and writes, "
        "faults with their addresses, accessed bits, glyphs painted.",
    .options = kOptions,
    .examples = kExamples,
    .run = run_parsed<DemoOptions, run_demo>,
};

}  // namespace plughost
