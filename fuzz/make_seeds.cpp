// Writes the seed corpora of the fuzz targets: a few inputs per target that
// reach the interesting paths at once (the documented examples, misses,
// tables that point into themselves, actions from inside callbacks,
// clipping at every edge, fonts and images of each kind, good and bad
// numbers), so a short run starts from coverage rather than from nothing.
// Run by `scripts/fuzz seeds`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <ez80-plugins/pagewarden.h>
#include "contract/checks.h"
#include "glyph_scenario.h"
#include "mmu_scenario.h"
#include "testkit/gzip_bytes.h"
#include "tools/plughost/check/report_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace fuzz;

// Creates the target's folder if it isn't there yet, then writes the bytes in binary mode so that
// none are translated. An existing seed of the same name is overwritten, so a second run with
// unchanged seeds leaves the same files.
bool write_seed(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test below, because closing flushes the buffer: a full disk may show only
    // then, and the stream keeps the failure for `!out` to see.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).string().c_str());
        return false;
    }
    return true;
}

Step poke(uint32_t at, uint32_t value) { return {StepKind::Poke, Anchor::Raw, at, value, 0, {}}; }
Step dir_entry(uint32_t va, Anchor anchor, uint32_t value) { return {StepKind::SetDirEntry, anchor, va, value, 0, {}}; }
Step table_entry(uint32_t va, Anchor anchor, uint32_t value) {
    return {StepKind::SetTableEntry, anchor, va, value, 0, {}};
}
Step access(uint32_t va, uint32_t data, uint32_t flags) { return {StepKind::Access, Anchor::Raw, va, data, flags, {}}; }
Step again(uint32_t offset, uint32_t data, uint32_t flags) {
    return {StepKind::Again, Anchor::Raw, offset, data, flags, {}};
}
Step control(uint32_t lane, uint32_t data, uint32_t flags) {
    return {StepKind::Control, Anchor::Raw, lane, data, flags, {}};
}
// Both slots travel in the step's one address field as a base-3 number, the bus in the low digit
// and the fault function in the next. This and the decoder of Bind steps must agree on the 3.
Step bind(Slot bus, Slot fault) {
    return {StepKind::Bind, Anchor::Raw, static_cast<uint32_t>(bus) + 3 * static_cast<uint32_t>(fault), 0, 0, {}};
}
// Only queues the action: it fires from inside the next translated access, after the host call
// with index at_call. An Arm step therefore has to come before the access it is meant to disturb.
Step arm(uint8_t at_call, ActionKind kind, uint32_t arg1, uint32_t arg2) {
    return {StepKind::Arm, Anchor::Raw, 0, 0, 0, {at_call, kind, arg1, arg2}};
}

// The state the MMU seeds start from. Assigning a fresh host() to `s` also drops the steps and bus
// modes of the seed before, so nothing leaks from one seed to the next.
MmuScenario host(uint32_t dirbase) {
    MmuScenario s;
    s.dirbase = dirbase;
    s.bus[0] = {BusMode::Plain, 0xA5A5A500u, 0x5A5A5A5Au};
    s.bus[1] = {BusMode::Plain, 0x00000100u, 0xFFFFFFFFu};
    s.fault_result = 0xDEADBEEF;
    return s;
}

std::vector<std::pair<std::string, MmuScenario>> mmu_seeds() {
    std::vector<std::pair<std::string, MmuScenario>> seeds;

    MmuScenario s = host(0x1000);
    // Address 0x00C03456 splits into directory slot 3, table slot 3 and offset 0x456. Slot 3 of
    // the directory at 0x1000 is 0x100C; its entry 0x2C01 names the table at 0x2C00, whose slot 3
    // is 0x2C0C. The entry there gives frame 0x50007000, so the access lands on 0x50007456.
    s.steps = {poke(0x100C, 0x00002C01),
               poke(0x2C0C, 0x500070E7),
               access(0x00C03456, 0x77, 0x00F00000),
               poke(0x2C0C, 0x50007063),
               access(0x00C03456, 0x77, 0x00F00000),
               again(0x456, 0, 0xFFFFFFFD)};
    seeds.emplace_back("worked-example", s);

    s = host(0x1000);
    // 0xFFFFFFFE sets every bit but the lowest, the present bit, so the first walk must stop at
    // the directory however plausible the rest looks. The later table entry ends in 5 where the
    // writable pages of other seeds end in 7, and is tried with a write first and a read second.
    s.steps = {poke(0x100C, 0xFFFFFFFE), access(0x00C03456, 0x1234, ACC_READ), poke(0x100C, 0x00002C01),
               poke(0x2C0C, 0x30000005), access(0x00C03456, 0x1234, 0),        access(0x00C03456, 0, ACC_READ)};
    seeds.emplace_back("misses-and-permissions", s);

    // The directory is its own page table, and a page's frame is its table.
    s = host(0x3000);
    // Address 0x00400000 uses directory slot 1, at 0x3004, and table slot 0, at 0x3000. With the
    // frame on that same page, the access at offset 4 reaches the directory entry that the walk
    // itself has just used.
    s.steps = {dir_entry(0x00400000, Anchor::Directory, 0x007), table_entry(0x00400000, Anchor::Entry, 0x0C7),
               access(0x00400010, 0x99, 0), access(0x00400004, 0, ACC_READ), again(0x004, 0x42, 0)};
    seeds.emplace_back("table-points-into-itself", s);

    s = host(0x1000);
    // Address 0x00003000 goes through directory slot 0, which no step fills, so it is the access
    // for a miss, while 0x00C03456 is the mapped one. Each bind(A, A) undoes what the callback
    // rebound, so the next access starts from known functions.
    s.steps = {dir_entry(0x00C03000, Anchor::Raw, 0x00002C01),
               table_entry(0x00C03000, Anchor::Raw, 0x40000007),
               arm(4, ActionKind::Rebind, 0x0101, 0),
               access(0x00003000, 0, ACC_READ),
               access(0x00C03456, 0, ACC_READ),
               bind(Slot::A, Slot::A),
               arm(2, ActionKind::Rebind, 0x0202, 0),
               access(0x00C03456, 0, ACC_READ),
               bind(Slot::A, Slot::A),
               access(0x00C03456, 0, ACC_READ)};
    seeds.emplace_back("rebind-from-callbacks", s);

    s = host(0x1000);
    // Setting lane 1 to 0x20 moves dirbase from 0x1000 to 0x2000. Slot 3 of that second directory
    // is 0x200C, hence the extra poke: both directories lead to the same table, and 0x00C03456
    // stays mapped on either side of the move. The later action with 0x10 moves dirbase back.
    s.steps = {dir_entry(0x00C03000, Anchor::Raw, 0x00002C01),
               table_entry(0x00C03000, Anchor::Raw, 0x40000007),
               poke(0x200C, 0x00002C01),
               arm(1, ActionKind::SetLane, 1, 0x20),
               access(0x00C03456, 0, ACC_READ),
               arm(4, ActionKind::SetLane, 1, 0x10),
               access(0x00003000, 0, 0),
               access(0x00C03456, 0, ACC_READ),
               arm(5, ActionKind::PokeMemory, 0x2C0C, 0x00),
               access(0x00C03456, 0, ACC_READ)};
    seeds.emplace_back("dirbase-and-memory-from-callbacks", s);

    s = host(0x1000);
    // Replaces both plain buses of host(). The first two accesses come before any table entry is
    // set, one of them through the last directory slot, at 0x1FFC; the mapped accesses follow the
    // switch to slot B.
    s.bus[0] = {BusMode::Floating, 0, 0xFFFFFFFFu};
    s.bus[1] = {BusMode::Garbage, 0x12345600u, 0x87654321u};
    s.steps = {access(0x00C03456, 0x55, ACC_READ),
               access(0xFFFFFFFF, 0x55, 0),
               bind(Slot::B, Slot::B),
               dir_entry(0x00C03000, Anchor::Raw, 0x00002C01),
               table_entry(0x00C03000, Anchor::Raw, 0x40000027),
               access(0x00C03456, 0x55, ACC_READ),
               access(0x00C03456, 0x55, 0)};
    seeds.emplace_back("floating-and-garbage-bus", s);

    s = host(0);
    // The data values carry a ninth bit to show that only the low byte counts: the four writes
    // leave dirbase at 0x44332211. Address 0x102 selects lane 2 by its low byte and reads 0x33,
    // while 4 and 0xFF lie past the four bytes of dirbase.
    s.steps = {control(0, 0x111, ACC_CTRL),
               control(1, 0x122, ACC_CTRL),
               control(2, 0x133, ACC_CTRL),
               control(3, 0x144, ACC_CTRL),
               control(0x102, 0, ACC_CTRL | ACC_READ),
               control(4, 9, ACC_CTRL),
               control(0xFF, 0, ACC_CTRL | ACC_READ),
               control(1, 0x99, 0xFFFFFFFE)};
    seeds.emplace_back("control-register", s);

    s = host(0xFFFFFFFE);
    // Both sums wrap past 2^32. The directory entry's four bytes run from 0xFFFFFFFE to
    // 0x00000001, and table slot 0x3FF of the table at 0xFFFFFC00 is 0xFFFFFC00 + 0xFFC, which is
    // 0x00000BFC. The last accesses run with no function bound, then with a bus but no fault
    // function.
    s.steps = {poke(0xFFFFFFFE, 0xFFFFFC01), poke(0x00000BFC, 0x00005007),   access(0x003FF123, 0, ACC_READ),
               access(0x003FF124, 0x99, 0),  bind(Slot::None, Slot::None),   access(0x003FF123, 0, ACC_READ),
               bind(Slot::A, Slot::None),    access(0x00000000, 0, ACC_READ)};
    seeds.emplace_back("wrapping-and-null-binding", s);
    return seeds;
}

GlyphScenario glyph(int32_t width, int32_t height, int32_t x, int32_t y) {
    GlyphScenario g;
    g.width = width;
    g.height = height;
    g.x = x;
    g.y = y;
    g.code = 65;
    // Three different colour bytes, so a swapped channel order changes the picture.
    g.color = 0x00A1B2C3;
    // Rows with only the edge columns set, a full row, an empty one and alternating bits: a
    // mirrored glyph or a row shifted by one pixel shows up.
    g.glyph = {0x81, 0xFF, 0x18, 0x3C, 0x66, 0xC3, 0x00, 0xAA};
    return g;
}

std::vector<std::pair<std::string, GlyphScenario>> glyph_seeds() {
    std::vector<std::pair<std::string, GlyphScenario>> seeds;
    seeds.emplace_back("inside", glyph(12, 10, 2, 1));
    // Rows 1 to 8 of a picture 9 high: the cell ends exactly on the bottom row, which is the first
    // in memory. The width of 5 cuts its last three columns.
    seeds.emplace_back("bottom-row", glyph(5, 9, 0, 1));
    // Leaves glyph columns 3 to 7 and rows 5 to 7, painted from the picture's top left corner.
    seeds.emplace_back("clipped-left-top", glyph(16, 16, -3, -5));
    seeds.emplace_back("clipped-right-bottom", glyph(16, 16, 13, 11));
    // Clipped on all four sides at once: only glyph columns 1 to 3 and rows 2 to 5 fall inside.
    seeds.emplace_back("narrower-than-a-cell", glyph(3, 4, -1, -2));
    // One step past the edge both ways: the cell would start at column 16 of 0 to 15 and end at
    // row -1.
    seeds.emplace_back("wholly-outside", glyph(16, 16, 16, -8));
    // INT32_MAX plus a row number overflows 32 bits, so the position has to be added up in a wider
    // type before it is clipped.
    seeds.emplace_back("far-outside", glyph(16, 16, INT32_MIN, INT32_MAX));
    seeds.emplace_back("no-buffer", glyph(0, -7, 0, 0));
    GlyphScenario g = glyph(12, 10, 2, 1);
    g.code = -1;
    seeds.emplace_back("negative-code", g);
    g = glyph(12, 10, 2, 1);
    g.null_pixels = true;
    seeds.emplace_back("null-pixels", g);
    g = glyph(12, 10, 2, 1);
    g.null_font = true;
    seeds.emplace_back("null-font", g);
    // Five columns remain at the right edge. At 12 MiB the buffer is too large for the fuzzer to
    // compare whole, so this seed takes the windowed path.
    g = glyph(1 << 20, 4, (1 << 20) - 5, 1);
    // The largest code: its glyph starts 8 * 0x7FFFFFFF bytes into the table, just under 16 GiB,
    // which 32-bit arithmetic cannot hold.
    g.code = 0x7FFFFFFF;
    g.color = static_cast<int32_t>(0xFF0000FF);
    seeds.emplace_back("wide-buffer-last-glyph", g);
    // The last three picture rows are the first three in memory, because rows are stored
    // bottom-up. With the buffer at the lower guard, a missed clip at the bottom runs straight
    // into it.
    g = glyph(3, 1 << 20, 0, (1 << 20) - 3);
    g.at_start = true;
    seeds.emplace_back("tall-buffer-at-start", g);
    return seeds;
}

// A glyph table of n glyphs whose bytes tell them apart.
std::vector<uint8_t> glyph_bytes(uint32_t n) {
    std::vector<uint8_t> g(size_t{n} * 8);
    for (size_t i = 0; i < g.size(); ++i) {
        // Modulo 256 this is 41 * g + 37 * r for row r of glyph g, so glyph 0 starts with 0 and
        // glyph 1 with 41. As 41 is odd, 256 glyphs in a row all start with different bytes.
        g[i] = static_cast<uint8_t>(i * 37 + i / 8);
    }
    return g;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Builds a PSF1 font with 8-byte glyphs. The flag does not touch the header: a caller that wants
// the table must also set bit 1 of `mode`, as mode 3 does for 512 glyphs with a table.
std::vector<uint8_t> psf1(uint8_t mode, bool with_table) {
    std::vector<uint8_t> f{0x36, 0x04, mode, 8};
    const uint32_t n = (mode & 1) ? 512 : 256;
    append(f, glyph_bytes(n));
    if (with_table) {
        // Glyph g stands for U+g; glyph 1 also for U+263A and a combining
        // sequence, which is skipped.
        for (uint32_t g = 0; g < n; ++g) {
            ByteWriter w;
            w.u16(g);
            if (g == 1) {
                w.u16(0x263A);
                w.u16(0xFFFE);
                w.u16(0x0041);
                w.u16(0x0301);
            }
            // Ends this glyph's entry. Entries have no length or number of their own, so every
            // glyph needs its terminator to keep the following ones in step.
            w.u16(0xFFFF);
            append(f, w.bytes);
        }
    }
    return f;
}

// Builds a PSF2 font of 8x8 glyphs. `header_size` is both written into the header and used as the
// place where the glyphs begin, and must be at least 32, the size of the magic and the seven
// fields.
std::vector<uint8_t> psf2(uint32_t count, bool with_table, uint32_t header_size = 32) {
    ByteWriter w;
    for (uint32_t b : {0x72u, 0xB5u, 0x4Au, 0x86u}) {
        w.u8(b);
    }
    for (uint32_t v : {0u, header_size, with_table ? 1u : 0u, count, 8u, 8u, 8u}) {
        w.u32(v);
    }
    // Pads a longer header with zeros: with 40, eight bytes follow the fields, and a reader that
    // assumes 32 takes them for glyph 0.
    w.bytes.resize(header_size);
    append(w.bytes, glyph_bytes(count));
    if (with_table) {
        for (uint32_t g = 0; g < count; ++g) {
            if (g == 3) {
                for (uint32_t b : {0xEFu, 0xBFu, 0xBDu}) {  // U+FFFD
                    w.u8(b);
                }
                w.u8(0xFE);  // then a sequence, skipped
                w.u8('e');
                w.u8(0xCC);
                w.u8(0x81);
            } else if (g < 128) {
                // Below 128 a code point is its own single UTF-8 byte. Later glyphs get an empty
                // entry, just the terminator, which the 130-glyph seeds reach with glyphs 128 and
                // 129.
                w.u8(g);
            }
            w.u8(0xFF);
        }
    }
    return w.bytes;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> font_seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.emplace_back("psf1-256", psf1(0, false));
    seeds.emplace_back("psf1-512-unicode", psf1(3, true));
    seeds.emplace_back("psf2-unicode", psf2(130, true));
    seeds.emplace_back("psf2-long-header", psf2(16, false, 40));
    seeds.emplace_back("psf2-unicode.gz", testkit::gzip_bytes(psf2(130, true)));
    std::vector<uint8_t> cut = psf2(130, true);
    // The table ends 7E FF 7F FF FF FF. Without the last five bytes it stops after 7E, in the
    // middle of glyph 126's entry, with no terminator.
    cut.resize(cut.size() - 5);
    seeds.emplace_back("psf2-table-cut-short", cut);
    // A header alone, announcing 16-byte glyphs and carrying none.
    seeds.emplace_back("psf1-8x16", std::vector<uint8_t>{0x36, 0x04, 0, 16});
    return seeds;
}

// Nine bytes of limits, then the text up to the end of the input. The text has no length field, so
// nothing can be added after it.
std::vector<uint8_t> number_input(uint32_t max, bool with_min, uint32_t min, const std::string& text) {
    ByteWriter w;
    w.u32(max);
    w.u8(with_min ? 1 : 0);
    w.u32(min);
    for (char c : text) {
        w.u8(static_cast<uint8_t>(c));
    }
    return w.bytes;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> number_seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // Mostly pairs on either side of a rule: 4294967295 is the largest 32-bit value and the next
    // text is one more; "#ffcc0" is a digit short. The last three are malformed UTF-8: a NUL
    // spread over two bytes, the surrogate U+D800, and U+110000, one past the last code point.
    const std::pair<const char*, std::string> texts[] = {
        {"decimal", "4096"},
        {"top", "4294967295"},
        {"past-top", "4294967296"},
        {"hex", "0x1F"},
        {"hex-upper", "0XfF"},
        {"bare-prefix", "0x"},
        {"empty", ""},
        {"signed", "-1"},
        {"space", " 12"},
        {"colour", "#ffcc00"},
        {"colour-bare", "A1B2C3"},
        {"colour-short", "#ffcc0"},
        {"leading-zeros", "0x000000000000000001"},
        {"utf8", "caf\xc3\xa9 \xe2\x98\xba"},
        {"overlong", "\xc0\x80"},
        {"surrogate", "\xed\xa0\x80"},
        {"past-unicode", "\xf4\x90\x80\x80"},
    };
    for (const auto& [name, escaped] : texts) {
        std::string text;
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
                text += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                text += escaped[i];
            }
        }
        seeds.emplace_back(name, number_input(0xFFFFFFFFu, false, 0, text));
    }
    // One below the minimum of 10, the only seed here that sets a lower limit.
    seeds.emplace_back("range", number_input(255, true, 10, "9"));
    return seeds;
}

// A memory image and the walk to make through it: 14 bytes of header.
struct Image {
    uint32_t base = 0, dirbase = 0, address = 0;
    uint8_t options = 0;  // 1 = a read, 2 = also list every mapping
    std::vector<uint8_t> bytes;

    // Stores a little-endian entry at an address, not at an index, growing the image with zeros as
    // needed. `at` must not be below `base`, or the subtraction wraps to a huge index. With base
    // 0x10000, address 0x1000D goes to bytes 13 to 16.
    void put32(uint32_t at, uint32_t v) {
        const size_t i = at - base;
        if (bytes.size() < i + 4) {
            bytes.resize(i + 4);
        }
        for (int k = 0; k < 4; ++k) {
            bytes[i + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
        }
    }
    std::vector<uint8_t> encode() const {
        ByteWriter w;
        w.u32(base);
        w.u32(dirbase);
        w.u32(address);
        w.u8(options);
        // Fills the header up to its 14 bytes; the image must start right after it.
        w.u8(0);
        append(w.bytes, bytes);
        return w.bytes;
    }
};

std::vector<std::pair<std::string, std::vector<uint8_t>>> image_seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // Directory at 0, its slot 0 pointing at a table at 0x400 (bits 10-11 in
    // play); three pages mapped, two of them one run.
    Image a;
    // Directory slot 0, table slot 1, offset 0x234: the walk reads the entry at 0x404 and ends at
    // 0x6234.
    a.address = 0x00001234;
    a.options = 3;
    a.put32(0x000, 0x00000401);
    a.put32(0x400, 0x00005007);
    a.put32(0x404, 0x00006017);
    a.put32(0x408, 0x00007007);
    a.put32(0x40C, 0x000090E5);
    // Writes nothing new but stretches the image to 0x800, so the table at 0x400 is there with all
    // 1024 bytes of its range up to 0x7FF.
    a.put32(0x7FC, 0);
    seeds.emplace_back("mapped-runs", a.encode());
    Image b = a;
    // Table slot 3, whose entry 0x90E5 lacks the bit 1 that the other three pages have; options 0
    // makes the walk a write.
    b.address = 0x00003000;
    b.options = 0;
    seeds.emplace_back("write-to-read-only", b.encode());
    Image c = a;
    c.address = 0x00400000;
    seeds.emplace_back("directory-entry-past-the-image", c.encode());
    Image d;
    d.base = 0x10000;
    // An odd directory address is used as it is, not rounded down: slot 3 lies at 0x10001 + 12 =
    // 0x1000D. Its entry leads to the table at 0x10800, slot 3 of that is 0x1080C, and the walk
    // ends at 0x50000456.
    d.dirbase = 0x10001;
    d.address = 0x00C03456;
    d.options = 1;
    d.put32(0x1000D, 0x00010801);
    d.put32(0x1080C, 0x50000007);
    seeds.emplace_back("based-unaligned-directory", d.encode());
    return seeds;
}

// Results as a check's child sends them: a pass, a case with calls and
// details, notes around cases, and every field at once.
std::vector<std::pair<std::string, std::vector<uint8_t>>> report_seeds() {
    using contract::Call;
    std::vector<std::pair<std::string, contract::CheckResult>> results;
    results.emplace_back("pass", contract::CheckResult());
    contract::CheckResult one;
    one.add_case({"table miss (address 0x00c04000, data 0x00000000, flags 0x00000001)",
                  {},
                  "result 0x00000000, expected 0x5a5a5a5a\n",
                  {{Call::Op::Read, 0x100E, 0, 1}, {Call::Op::Fault, 0x00C04000, 0, 0}},
                  {{Call::Op::Read, 0x100C, 0, 1}}});
    // The result's own call lists repeat those of its first finding. Indexing findings[0] relies
    // on the add_case just above.
    one.expected = one.findings[0].differing.expected;
    one.actual = one.findings[0].differing.actual;
    results.emplace_back("one-case", one);
    contract::CheckResult notes("rebinding does not take effect from the next access\n");
    notes.add_case("write of lane 1", "0x00000001, expected 0x00000000");
    notes.add_note("called malloc 1 time during its calls");
    results.emplace_back("notes-and-cases", notes);
    // Starts as a copy of the one-case result, so the call lists are filled as well when the
    // remaining fields are set.
    contract::CheckResult all = one;
    all.add_note("a line of its own\n");
    all.unrecorded_cases = 3;
    all.allocation = "called malloc 2 times during its calls";
    all.not_all_tried = "frame 1 x 4294967295: too large here\n";
    all.unwatched = "no seccomp here";
    results.emplace_back("every-field", all);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const auto& [name, result] : results) {
        // Encoded by the real codec, so these seeds follow the report format when it changes, once
        // they are written again.
        const std::string bytes = plughost::encode_result(result);
        seeds.emplace_back(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists. Asking for help prints to
    // stdout and succeeds; a wrong number of arguments prints the same text to stderr and returns
    // 2.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: make_seeds DIR\nwrites the seed corpora into DIR/TARGET/, one folder per fuzz target\n");
        return argc == 2 ? 0 : 2;
    }
    const fs::path root = argv[1];
    bool ok = true;
    for (const auto& [name, s] : mmu_seeds()) {
        // The write stands before `&& ok`: the other way round, one failure would skip all the
        // seeds after it. As written, each is tried, and a single failure still makes the exit
        // status 1.
        ok = write_seed(root / "pagewarden", name, s.encode()) && ok;
    }
    for (const auto& [name, g] : glyph_seeds()) {
        ok = write_seed(root / "glyphblit", name, g.encode()) && ok;
    }
    for (const auto& [name, bytes] : font_seeds()) {
        ok = write_seed(root / "psf_font", name, bytes) && ok;
    }
    for (const auto& [name, bytes] : number_seeds()) {
        ok = write_seed(root / "number", name, bytes) && ok;
    }
    for (const auto& [name, bytes] : image_seeds()) {
        ok = write_seed(root / "memory_image", name, bytes) && ok;
    }
    for (const auto& [name, bytes] : report_seeds()) {
        ok = write_seed(root / "report_codec", name, bytes) && ok;
    }
    return ok ? 0 : 1;
}
