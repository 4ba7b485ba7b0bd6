// Writes the seed corpora of the fuzz targets: a few inputs per target that
// reach the interesting paths at once (the documented examples, misses,
// tables that point into themselves, actions from inside callbacks,
// clipping at every edge), so a short run starts from coverage rather than
// from nothing.  Run by `scripts/fuzz seeds`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "glyph_scenario.h"
#include "mmu_scenario.h"
#include "pagewarden.h"

namespace {

namespace fs = std::filesystem;
using namespace fuzz;

bool write_seed(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).string().c_str());
        return false;
    }
    return true;
}

Step poke(uint32_t at, uint32_t value) { return {StepKind::Poke, Anchor::Raw, at, value, 0, {}}; }
Step dir_entry(uint32_t va, Anchor anchor, uint32_t value) {
    return {StepKind::SetDirEntry, anchor, va, value, 0, {}};
}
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
Step bind(Slot bus, Slot fault) {
    return {StepKind::Bind, Anchor::Raw, static_cast<uint32_t>(bus) + 3 * static_cast<uint32_t>(fault), 0, 0, {}};
}
Step arm(uint8_t at_call, ActionKind kind, uint32_t arg1, uint32_t arg2) {
    return {StepKind::Arm, Anchor::Raw, 0, 0, 0, {at_call, kind, arg1, arg2}};
}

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
    s.steps = {poke(0x100C, 0x00002C01), poke(0x2C0C, 0x500070E7), access(0x00C03456, 0x77, 0x00F00000),
               poke(0x2C0C, 0x50007063), access(0x00C03456, 0x77, 0x00F00000), again(0x456, 0, 0xFFFFFFFD)};
    seeds.emplace_back("worked-example", s);

    s = host(0x1000);
    s.steps = {poke(0x100C, 0xFFFFFFFE), access(0x00C03456, 0x1234, ACC_READ), poke(0x100C, 0x00002C01),
               poke(0x2C0C, 0x30000005), access(0x00C03456, 0x1234, 0), access(0x00C03456, 0, ACC_READ)};
    seeds.emplace_back("misses-and-permissions", s);

    // The directory is its own page table, and a page's frame is its table.
    s = host(0x3000);
    s.steps = {dir_entry(0x00400000, Anchor::Directory, 0x007), table_entry(0x00400000, Anchor::Entry, 0x0C7),
               access(0x00400010, 0x99, 0), access(0x00400004, 0, ACC_READ), again(0x004, 0x42, 0)};
    seeds.emplace_back("table-points-into-itself", s);

    s = host(0x1000);
    s.steps = {dir_entry(0x00C03000, Anchor::Raw, 0x00002C01), table_entry(0x00C03000, Anchor::Raw, 0x40000007),
               arm(4, ActionKind::Rebind, 0x0101, 0), access(0x00003000, 0, ACC_READ),
               access(0x00C03456, 0, ACC_READ), bind(Slot::A, Slot::A), arm(2, ActionKind::Rebind, 0x0202, 0),
               access(0x00C03456, 0, ACC_READ), bind(Slot::A, Slot::A), access(0x00C03456, 0, ACC_READ)};
    seeds.emplace_back("rebind-from-callbacks", s);

    s = host(0x1000);
    s.steps = {dir_entry(0x00C03000, Anchor::Raw, 0x00002C01), table_entry(0x00C03000, Anchor::Raw, 0x40000007),
               poke(0x200C, 0x00002C01), arm(1, ActionKind::SetLane, 1, 0x20), access(0x00C03456, 0, ACC_READ),
               arm(4, ActionKind::SetLane, 1, 0x10), access(0x00003000, 0, 0), access(0x00C03456, 0, ACC_READ),
               arm(5, ActionKind::PokeMemory, 0x2C0C, 0x00), access(0x00C03456, 0, ACC_READ)};
    seeds.emplace_back("dirbase-and-memory-from-callbacks", s);

    s = host(0x1000);
    s.bus[0] = {BusMode::Floating, 0, 0xFFFFFFFFu};
    s.bus[1] = {BusMode::Garbage, 0x12345600u, 0x87654321u};
    s.steps = {access(0x00C03456, 0x55, ACC_READ), access(0xFFFFFFFF, 0x55, 0), bind(Slot::B, Slot::B),
               dir_entry(0x00C03000, Anchor::Raw, 0x00002C01), table_entry(0x00C03000, Anchor::Raw, 0x40000027),
               access(0x00C03456, 0x55, ACC_READ), access(0x00C03456, 0x55, 0)};
    seeds.emplace_back("floating-and-garbage-bus", s);

    s = host(0);
    s.steps = {control(0, 0x111, ACC_CTRL), control(1, 0x122, ACC_CTRL), control(2, 0x133, ACC_CTRL),
               control(3, 0x144, ACC_CTRL), control(0x102, 0, ACC_CTRL | ACC_READ), control(4, 9, ACC_CTRL),
               control(0xFF, 0, ACC_CTRL | ACC_READ), control(1, 0x99, 0xFFFFFFFE)};
    seeds.emplace_back("control-register", s);

    s = host(0xFFFFFFFE);
    s.steps = {poke(0xFFFFFFFE, 0xFFFFFC01), poke(0x00000BFC, 0x00005007), access(0x003FF123, 0, ACC_READ),
               access(0x003FF124, 0x99, 0), bind(Slot::None, Slot::None), access(0x003FF123, 0, ACC_READ),
               bind(Slot::A, Slot::None), access(0x00000000, 0, ACC_READ)};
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
    g.color = 0x00A1B2C3;
    g.glyph = {0x81, 0xFF, 0x18, 0x3C, 0x66, 0xC3, 0x00, 0xAA};
    return g;
}

std::vector<std::pair<std::string, GlyphScenario>> glyph_seeds() {
    std::vector<std::pair<std::string, GlyphScenario>> seeds;
    seeds.emplace_back("inside", glyph(12, 10, 2, 1));
    seeds.emplace_back("bottom-row", glyph(5, 9, 0, 1));
    seeds.emplace_back("clipped-left-top", glyph(16, 16, -3, -5));
    seeds.emplace_back("clipped-right-bottom", glyph(16, 16, 13, 11));
    seeds.emplace_back("narrower-than-a-cell", glyph(3, 4, -1, -2));
    seeds.emplace_back("wholly-outside", glyph(16, 16, 16, -8));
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
    g = glyph(1 << 20, 4, (1 << 20) - 5, 1);
    g.code = 0x7FFFFFFF;
    g.color = static_cast<int32_t>(0xFF0000FF);
    seeds.emplace_back("wide-buffer-last-glyph", g);
    g = glyph(3, 1 << 20, 0, (1 << 20) - 3);
    g.at_start = true;
    seeds.emplace_back("tall-buffer-at-start", g);
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: make_seeds DIR\nwrites the seed corpora into DIR/pagewarden/ and DIR/glyphblit/\n");
        return argc == 2 ? 0 : 2;
    }
    const fs::path root = argv[1];
    bool ok = true;
    for (const auto& [name, s] : mmu_seeds()) {
        ok = write_seed(root / "pagewarden", name, s.encode()) && ok;
    }
    for (const auto& [name, g] : glyph_seeds()) {
        ok = write_seed(root / "glyphblit", name, g.encode()) && ok;
    }
    return ok ? 0 : 1;
}
