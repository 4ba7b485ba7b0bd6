// The glyph plug-in's contract, check by check.  Small fixtures compare the
// whole frame buffer with bytes written out by hand; the rest compare it
// with the model.  Every call runs inside a fault trap, with the frame
// buffer (and, where it matters, the glyph) between inaccessible pages, so
// a stray access is reported as the byte it touched.
#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "checks.h"
#include "glyph_check_parts.h"
#include "glyph_rig.h"
#include "hostkit/hex_text.h"

namespace contract {

namespace {

using hostkit::GuardedEdge;
using hostkit::GuardedMemory;
using hostkit::PageAccess;

constexpr std::array<uint8_t, 3> kA1B2C3{0xA1, 0xB2, 0xC3};
constexpr int32_t kColorA1B2C3 = 0x00A1B2C3;

std::string at(int32_t x, int32_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

std::string describe(const GlyphCall& c) {
    return "width " + std::to_string(c.width) + ", height " + std::to_string(c.height) + ", cell " + at(c.x, c.y) +
           ", code " + std::to_string(c.code) + ", color " + std::to_string(c.color);
}

std::span<const uint8_t> bytes_of(const Glyph& glyph) { return glyph; }

CheckResult cell_byte_offsets(const GlyphExports& g) {
    GlyphRig rig(g);
    // Row 0 marks the cell's top-left pixel, row 7 its bottom-right one,
    // row 3 is full.
    const Glyph glyph{0x80, 0, 0, 0xFF, 0, 0, 0, 0x01};
    if (rig.frame(12, 10, 0x00)) {
        // (2,1), row 0 bit 7: ((10 - 1 - 1) * 12 + 2) * 3 = 294.
        // Row 3 is picture row 4, memory row 5: (5 * 12 + 2) * 3 = 186 to
        // (5 * 12 + 9) * 3 = 207.  Row 7, bit 0 is pixel (9,8) in memory
        // row 1: (1 * 12 + 9) * 3 = 63.
        rig.expect_painted("width 12, height 10, cell (2,1), color 0x00a1b2c3", bytes_of(glyph),
                           {12, 10, 2, 1, 0, kColorA1B2C3}, {294, 186, 189, 192, 195, 198, 201, 204, 207, 63}, kA1B2C3);
    }
    return rig.result;
}

CheckResult bottom_up_rows(const GlyphExports& g) {
    GlyphRig rig(g);
    // A diagonal: row r paints column r, pixel (r, 1 + r), memory row
    // 9 - 1 - 1 - r = 7 - r, offset ((7 - r) * 8 + r) * 3.  Memory row 8,
    // the picture's top row, stays as it was.
    const Glyph diagonal{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    if (rig.frame(8, 9, 0x11)) {
        rig.expect_painted("a diagonal at (0,1) in 8 x 9", bytes_of(diagonal), {8, 9, 0, 1, 0, kColorA1B2C3},
                           {168, 147, 126, 105, 84, 63, 42, 21}, kA1B2C3);
    }
    return rig.result;
}

CheckResult last_row_in_memory_row_0(const GlyphExports& g) {
    GlyphRig rig(g);
    // y = height - 8 = 4: glyph row 7 is memory row 0, bytes 0-23; row 0
    // is picture row 4, memory row 7, offset 7 * 8 * 3 = 168.
    const Glyph glyph{0x80, 0, 0, 0, 0, 0, 0, 0xFF};
    if (rig.frame(8, 12, 0x00, GuardedEdge::Start)) {
        rig.expect_painted("cell (0,4) in 8 x 12", bytes_of(glyph), {8, 12, 0, 4, 0, kColorA1B2C3},
                           {168, 0, 3, 6, 9, 12, 15, 18, 21}, kA1B2C3);
    }
    return rig.result;
}

CheckResult odd_width_stride(const GlyphExports& g) {
    GlyphRig rig(g);
    // Width 9, stride 27: the rightmost column of the cell at (1,0) is
    // pixel 8 of memory row 7 - r, offset (7 - r) * 27 + 24.  The buffer's
    // last byte, 215, is the last byte of a page.
    const Glyph right{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    if (rig.frame(9, 8, 0x00)) {
        rig.expect_painted("rightmost column at (1,0) in 9 x 8", bytes_of(right), {9, 8, 1, 0, 0, kColorA1B2C3},
                           {213, 186, 159, 132, 105, 78, 51, 24}, kA1B2C3);
    }
    // Width 13, stride 39: columns 4 and 5 of the cell at (5,0) are pixels
    // 9 and 10 of memory row 7 - r, offsets (7 - r) * 39 + 27 and + 30.
    const Glyph two{0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
    if (rig.frame(13, 8, 0x00)) {
        rig.expect_painted("columns 4 and 5 at (5,0) in 13 x 8", bytes_of(two), {13, 8, 5, 0, 0, kColorA1B2C3},
                           {300, 303, 261, 264, 222, 225, 183, 186, 144, 147, 105, 108, 66, 69, 27, 30}, kA1B2C3);
    }
    return rig.result;
}

// A buffer narrower than the cell: columns 4 and 5 of the cell at (0,0)
// in 5 x 8; column 4 is pixel 4 of memory row 7 - r, offset (7 - r) * 15 +
// 12, and column 5 lies outside the buffer.
void narrow_buffer(GlyphRig& rig) {
    const Glyph two{0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
    if (rig.frame(5, 8, 0x00)) {
        rig.expect_painted("columns 4 and 5 at (0,0) in 5 x 8", bytes_of(two), {5, 8, 0, 0, 0, kColorA1B2C3},
                           {117, 102, 87, 72, 57, 42, 27, 12}, kA1B2C3);
    }
}

CheckResult color_bytes(const GlyphExports& g) {
    GlyphRig rig(g);
    // Row 0 bit 7 of the cell at (0,0) in 8 x 8 is offset 168; row 7
    // bit 0 is offset 21.
    const Glyph corners{0x80, 0, 0, 0, 0, 0, 0, 0x01};
    struct Case {
        uint32_t color;
        std::array<uint8_t, 3> bytes;
    };
    const Case cases[] = {
        {0x00A1B2C3, {0xA1, 0xB2, 0xC3}}, {0x00010203, {0x01, 0x02, 0x03}}, {0x7F123456, {0x12, 0x34, 0x56}},
        {0xFF000000, {0x00, 0x00, 0x00}}, {0xFFFFFFFF, {0xFF, 0xFF, 0xFF}}, {0xA5FF00FF, {0xFF, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        if (rig.frame(8, 8, 0x5A)) {
            rig.expect_painted("color " + hostkit::hex32(c.color), bytes_of(corners),
                               {8, 8, 0, 0, 0, static_cast<int32_t>(c.color)}, {168, 21}, c.bytes);
        }
    }
    return rig.result;
}

CheckResult set_pixels_only(const GlyphExports& g) {
    GlyphRig rig(g);
    // A checkerboard over a buffer whose every byte differs: pixel (i, r)
    // is painted when i + r is even, every other byte keeps its value.
    const Glyph checkers{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    if (rig.frame(8, 8, 0)) {
        for (size_t i = 0; i < rig.pixels().size(); ++i) {
            rig.pixels()[i] = static_cast<uint8_t>(i + 1);
        }
        std::vector<size_t> painted;
        for (size_t r = 0; r < 8; ++r) {
            for (size_t i = r % 2; i < 8; i += 2) {
                painted.push_back(((7 - r) * 8 + i) * 3);
            }
        }
        rig.expect_painted("a checkerboard at (0,0)", bytes_of(checkers), {8, 8, 0, 0, 0, kColorA1B2C3}, painted,
                           kA1B2C3);
    }
    return rig.result;
}

CheckResult full_and_edge_rows(const GlyphExports& g) {
    GlyphRig rig(g);
    // Cell (1,0) in 10 x 8.  Row 0 (0xff) is memory row 7: pixels 1-8,
    // bytes (70 + 1) * 3 = 213 to (70 + 8) * 3 + 2 = 236.  Row 1 (0x81) is
    // memory row 6: pixels 1 and 8 only, offsets 183 and 204.
    const Glyph glyph{0xFF, 0x81, 0, 0, 0, 0, 0, 0};
    if (rig.frame(10, 8, 0x00)) {
        rig.expect_painted("rows 0xff and 0x81 at (1,0)", bytes_of(glyph), {10, 8, 1, 0, 0, kColorA1B2C3},
                           {213, 216, 219, 222, 225, 228, 231, 234, 183, 204}, kA1B2C3);
    }
    return rig.result;
}

CheckResult empty_glyph(const GlyphExports& g) {
    GlyphRig rig(g);
    const Glyph empty{};
    std::mt19937 random(7);
    // Cells inside the buffer only: what a cell partly outside does is
    // each library's own choice (clipped-cells holds glyphblit to its).
    for (auto [x, y] : {std::pair{0, 0}, {4, 4}, {2, 3}, {0, 4}, {4, 0}}) {
        if (rig.frame(12, 12, 0)) {
            for (uint8_t& b : rig.pixels()) {
                b = static_cast<uint8_t>(random());
            }
            rig.expect_painted("an empty glyph at " + at(x, y), bytes_of(empty), {12, 12, x, y, 0, -1}, {}, kA1B2C3);
        }
    }
    return rig.result;
}

CheckResult code_used_whole(const GlyphExports& g) {
    GlyphRig rig(g);
    // Glyphs 256, 1000 and 65537 have shapes; the glyphs their low byte
    // or low 16 bits would pick (0, 232, 1) have others.
    std::vector<uint8_t> font(8 * 65538, 0);
    const auto set = [&](size_t code, const Glyph& glyph) { std::copy(glyph.begin(), glyph.end(), &font[8 * code]); };
    set(0, {0, 0, 0, 0, 0, 0, 0, 0x01});
    set(1, {0x18, 0x18, 0, 0, 0, 0, 0, 0});
    set(232, {0, 0, 0, 0x0F, 0, 0, 0, 0});
    set(256, {0xFF, 0, 0, 0, 0, 0, 0, 0});
    set(1000, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01});
    set(65537, {0, 0, 0, 0, 0, 0, 0x3C, 0x3C});
    for (int32_t code : {256, 1000, 65537, 1, 0}) {
        if (rig.frame(8, 8, 0)) {
            rig.expect_model("code " + std::to_string(code), font, {8, 8, 0, 0, code, kColorA1B2C3});
        }
    }
    // By hand for 256: row 0 is memory row 7, bytes 168-191.
    if (rig.frame(8, 8, 0)) {
        rig.expect_painted("code 256 by hand", font, {8, 8, 0, 0, 256, kColorA1B2C3},
                           {168, 171, 174, 177, 180, 183, 186, 189}, kA1B2C3);
    }
    return rig.result;
}

CheckResult glyph_reads_bounded_at(const GlyphExports& g, std::span<const std::pair<int32_t, int32_t>> cells) {
    // The glyph alone on a read-only page between inaccessible ones, at the
    // page's first and at its last 8 bytes; the table's start lies 8 * code
    // bytes before it, inaccessible too.  Any read outside the 8 bytes, or
    // a write to them, faults.
    GlyphRig rig(g);
    const Glyph glyph{0xC3, 0x81, 0x42, 0x24, 0x18, 0x3C, 0x7E, 0xFF};
    for (GuardedEdge edge : {GuardedEdge::Start, GuardedEdge::End}) {
        std::string error;
        GuardedMemory page = GuardedMemory::map(8, edge, &error);
        if (!page.mapped()) {
            rig.fail("glyph page", error);
            continue;
        }
        std::copy(glyph.begin(), glyph.end(), page.data());
        if (!page.protect_all(PageAccess::ReadOnly, &error)) {
            rig.fail("glyph page", error);
            continue;
        }
        const char* where =
            edge == GuardedEdge::Start ? "a glyph at the start of its page" : "a glyph at the end of its page";
        for (int32_t code : {0, 1, 255, 256, 1000, 65536, INT32_MAX}) {
            const auto* font = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(page.data()) -
                                                                uintptr_t{8} * static_cast<uint32_t>(code));
            for (auto [x, y] : cells) {
                if (!rig.frame(9, 8, 0x00)) {
                    continue;
                }
                const std::string what = std::string(where) + ", code " + std::to_string(code) + ", cell " + at(x, y);
                std::vector<uint8_t> expected(rig.pixels().begin(), rig.pixels().end());
                model_paint(expected, glyph, {9, 8, x, y, 0, kColorA1B2C3});
                const NamedRegion glyph_region{"glyph", page.data(), 8};
                if (rig.call(what, font, {9, 8, x, y, code, kColorA1B2C3}, {&glyph_region, 1})) {
                    rig.expect_buffer(what, expected);
                }
            }
        }
    }
    return rig.result;
}

CheckResult glyph_reads_bounded(const GlyphExports& g) {
    const std::pair<int32_t, int32_t> cells[] = {{0, 0}, {1, 0}};
    return glyph_reads_bounded_at(g, cells);
}

CheckResult clipped_reads_bounded(const GlyphExports& g) {
    // A clipped cell reads only the glyph rows that land in the buffer.
    // The rows that land are readable and the others are not: those above
    // them lie on an inaccessible page before them in one run, those below
    // on one after them in the other.  Rows that land, read beyond the
    // glyph's 8 bytes, or a write to them, fault.
    GlyphRig rig(g);
    const Glyph glyph{0xC3, 0x81, 0x42, 0x24, 0x18, 0x3C, 0x7E, 0xFF};
    struct Case {
        int32_t width, height, x, y;
    };
    const Case cases[] = {
        {9, 8, -3, 2},   // columns clipped; rows 0-5 land
        {9, 8, 4, -5},   // rows 5-7 land
        {9, 8, 1, 5},    // rows 0-2 land
        {9, 8, 0, -7},   // row 7 alone
        {9, 3, -2, -2},  // rows 2-4, clipped above and below
        {9, 8, 2, 8},    // below the buffer: no row lands
        {9, 8, 2, -8},   // above it
    };
    for (const Case& c : cases) {
        const int first = static_cast<int>(std::clamp<int64_t>(-int64_t{c.y}, 0, 8));
        const int last = static_cast<int>(std::clamp<int64_t>(int64_t{c.height} - c.y, first, 8));
        for (GuardedEdge edge : {GuardedEdge::Start, GuardedEdge::End}) {
            // Start: the landing rows (and those below them) begin a page;
            // End: the landing rows (and those above them) end one.
            const bool start = edge == GuardedEdge::Start;
            const size_t readable = size_t(start ? 8 - first : last);
            std::string error;
            GuardedMemory page = GuardedMemory::map(std::max<size_t>(readable, 1), edge, &error);
            if (!page.mapped()) {
                rig.fail("glyph page", error);
                continue;
            }
            // Where row 0 lies: before the page's data by the rows above.
            const uint8_t* rows = page.data() - (start ? first : 0);
            if (readable > 0) {
                std::copy(glyph.begin() + (start ? first : 0), glyph.begin() + (start ? 8 : last), page.data());
            }
            const bool protected_ok = page.protect_all(readable > 0 ? PageAccess::ReadOnly : PageAccess::None, &error);
            if (!protected_ok) {
                rig.fail("glyph page", error);
                continue;
            }
            for (int32_t code : {0, 1000}) {
                const auto* font = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(rows) -
                                                                    uintptr_t{8} * static_cast<uint32_t>(code));
                const GlyphCall call{c.width, c.height, c.x, c.y, code, kColorA1B2C3};
                if (!rig.frame(c.width, c.height, 0x00)) {
                    continue;
                }
                const std::string what =
                    describe(call) + ", rows " +
                    (first < last ? std::to_string(first) + "-" + std::to_string(last - 1) : std::string("none")) +
                    " land, " + (start ? "the rows above unreadable" : "the rows below unreadable");
                std::vector<uint8_t> expected(rig.pixels().begin(), rig.pixels().end());
                model_paint(expected, glyph, {c.width, c.height, c.x, c.y, 0, kColorA1B2C3});
                const NamedRegion glyph_region{"glyph", rows, 8};
                if (rig.call(what, font, call, {&glyph_region, 1})) {
                    rig.expect_buffer(what, expected);
                }
            }
        }
    }
    return rig.result;
}

CheckResult glyph_redefined(const GlyphExports& g) {
    // The same call again and again, on the same buffer, table, code, cell
    // and colour, with the host redefining the glyph in between: each call
    // paints the glyph as it is then.  A library that kept what it read
    // from the table paints an old glyph.
    GlyphRig rig(g);
    const Glyph shapes[] = {
        {0xC3, 0x81, 0x42, 0x24, 0x18, 0x3C, 0x7E, 0xFF},
        {0x3C, 0x7E, 0xFF, 0x00, 0x00, 0xFF, 0x7E, 0x3C},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xC3, 0x81, 0x42, 0x24, 0x18, 0x3C, 0x7E, 0xFF},
        {0x80, 0, 0, 0, 0, 0, 0, 0x01},
    };
    std::vector<uint8_t> font(8 * 4, 0x55);
    constexpr int32_t code = 2;
    const GlyphCall call{12, 10, 2, 1, code, kColorA1B2C3};
    if (!rig.frame(12, 10, 0x00)) {
        return rig.result;
    }
    for (size_t i = 0; i < std::size(shapes); ++i) {
        std::copy(shapes[i].begin(), shapes[i].end(), font.begin() + 8 * code);
        std::fill(rig.pixels().begin(), rig.pixels().end(), uint8_t{0});
        rig.expect_model("call " + std::to_string(i + 1) + " of the same " + describe(call) +
                             (i ? ", after the host redefined the glyph" : ""),
                         font, call);
    }
    return rig.result;
}

CheckResult frame_buffer_not_read(const GlyphExports& g) {
    // Rows one page-and-a-half long, at least: each memory row of the cell
    // lies on its own pages, and its left four pixels end exactly where a
    // page ends, so its right four start a page.  Every page that holds
    // none of the glyph's set pixels is made inaccessible and the rest
    // write-only.  A call that reads or rewrites pixels it does not paint,
    // or touches rows whose glyph byte is 0, faults.  (Where the machine
    // cannot refuse reads of a writable page, reads of the painted pixels'
    // own pages go unseen.)
    GlyphRig rig(g);
    const size_t page = GuardedMemory::page_size();
    const auto width = static_cast<int32_t>(page);
    const int32_t height = 8, x = 100;
    const size_t stride = 3 * page;
    const size_t skew = (page - (3 * size_t(x) + 12) % page) % page;  // buffer start within its first page
    const Glyph glyph{0xF0, 0x0F, 0x00, 0xA0, 0x05, 0x00, 0x80, 0x01};

    std::string error;
    GuardedMemory memory = GuardedMemory::map(skew + stride * 8, GuardedEdge::Start, &error);
    if (!memory.mapped()) {
        rig.fail("frame buffer", error);
        return rig.result;
    }
    for (const uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xA1}}) {
        uint8_t* pixels = memory.data() + skew;
        std::fill(memory.data(), memory.data() + memory.size(), background);
        std::vector<uint8_t> expected(pixels, pixels + stride * 8);
        model_paint(expected, glyph, {width, height, x, 0, 0, kColorA1B2C3});

        bool protected_ok = memory.protect_all(PageAccess::None, &error);
        for (size_t r = 0; r < 8 && protected_ok; ++r) {
            const size_t cell_row = skew + (7 - r) * stride + 3 * size_t(x);
            if (glyph[r] & 0xF0) {
                protected_ok = memory.protect(cell_row, 12, PageAccess::WriteOnly, &error);
            }
            if (protected_ok && (glyph[r] & 0x0F)) {
                protected_ok = memory.protect(cell_row + 12, 12, PageAccess::WriteOnly, &error);
            }
        }
        const std::string what = "cell (100,0) over background " + std::to_string(background);
        bool returned = false;
        if (protected_ok) {
            const NamedRegion regions[] = {{"frame buffer", pixels, stride * 8}};
            returned = rig.call_on(what, pixels, glyph.data(), {width, height, x, 0, 0, kColorA1B2C3}, regions);
        }
        if (!memory.protect_all(PageAccess::ReadWrite, &error) || !protected_ok) {
            rig.fail(what, error);
            break;
        }
        if (returned) {
            if (const std::string d = buffer_difference({pixels, stride * 8}, expected, width, height); !d.empty()) {
                rig.fail(what, "the frame buffer differs", d);
            }
        }
    }
    return rig.result;
}

// Cells on every side and at every corner of a buffer, and inside it.
std::vector<std::pair<int32_t, int32_t>> cells_around(int32_t width, int32_t height) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t x : {-7, -5, -1, 0, width - 8, width - 5, width - 1}) {
        for (int32_t y : {-7, -4, -1, 0, height - 8, height - 3, height - 1}) {
            cells.emplace_back(x, y);
        }
    }
    return cells;
}

CheckResult clipped_cells(const GlyphExports& g) {
    // Each clipped call must paint what the model says, touch nothing
    // outside the buffer (both of whose ends lie on a guard page in turn),
    // and paint the part inside exactly as the same cell painted whole into
    // a buffer 8 pixels larger on every side.
    GlyphRig rig(g);
    GlyphRig whole(g);
    narrow_buffer(rig);
    const std::vector<uint8_t> font{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xC3, 0x3C};
    const int32_t width = 11, height = 9;
    for (GuardedEdge edge : {GuardedEdge::Start, GuardedEdge::End}) {
        for (auto [x, y] : cells_around(width, height)) {
            for (int32_t code : {0, 1}) {
                const GlyphCall call{width, height, x, y, code, kColorA1B2C3};
                const std::string what = describe(call) + (edge == GuardedEdge::Start ? ", buffer at a page start"
                                                                                      : ", buffer at a page end");
                if (!rig.frame(width, height, 0x00, edge)) {
                    return rig.result;
                }
                rig.expect_model(what, font, call);

                if (!whole.frame(width + 16, height + 16, 0x00)) {
                    return whole.result;
                }
                if (!whole.call(what, font.data(), {width + 16, height + 16, x + 8, y + 8, code, kColorA1B2C3})) {
                    continue;
                }
                for (int32_t py = 0; py < height; ++py) {
                    const auto inner = static_cast<size_t>(pixel_offset(width, height, 0, py));
                    const auto outer = static_cast<size_t>(pixel_offset(width + 16, height + 16, 8, py + 8));
                    if (!std::equal(rig.pixels().begin() + ptrdiff_t(inner),
                                    rig.pixels().begin() + ptrdiff_t(inner) + 3 * width,
                                    whole.pixels().begin() + ptrdiff_t(outer))) {
                        rig.fail(what,
                                 "picture row " + std::to_string(py) + " differs from the same cell painted unclipped");
                    }
                }
            }
        }
    }
    rig.result.append(std::move(whole.result));
    return rig.result;
}

CheckResult cells_outside(const GlyphExports& g) {
    GlyphRig rig(g);
    const Glyph full{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const int32_t width = 11, height = 9;
    const int32_t xs[] = {-8, -9, width, width + 1, INT32_MIN, INT32_MAX, INT32_MAX - 7};
    const int32_t ys[] = {-8, -9, height, height + 1, INT32_MIN, INT32_MAX, INT32_MAX - 7};
    for (GuardedEdge edge : {GuardedEdge::Start, GuardedEdge::End}) {
        for (int32_t x : xs) {
            for (int32_t y : {0, 1, -8, height}) {
                if (rig.frame(width, height, 0x00, edge)) {
                    rig.expect_painted(describe({width, height, x, y, 0, -1}), full, {width, height, x, y, 0, -1}, {},
                                       kA1B2C3);
                }
            }
        }
        for (int32_t y : ys) {
            for (int32_t x : {0, 3, -8, width}) {
                if (rig.frame(width, height, 0x00, edge)) {
                    rig.expect_painted(describe({width, height, x, y, 0, -1}), full, {width, height, x, y, 0, -1}, {},
                                       kA1B2C3);
                }
            }
        }
    }
    return rig.result;
}

CheckResult refused_calls(const GlyphExports& g) {
    // Each of these paints nothing and touches nothing.  The buffer starts
    // a page, so offsets below it fault; a width or height below 1 taken
    // at face value lands there.
    GlyphRig rig(g);
    const Glyph full{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        GlyphCall call;
    };
    const Case cases[] = {
        {"width 0", {0, 8, 0, 0, 0, -1}},
        {"width -1", {-1, 8, 0, 0, 0, -1}},
        {"width -8", {-8, 8, 0, 0, 0, -1}},
        {"width INT32_MIN", {INT32_MIN, 8, 0, 0, 0, -1}},
        {"height 0", {8, 0, 0, 0, 0, -1}},
        {"height -1", {8, -1, 0, 0, 0, -1}},
        {"height -8", {8, -8, 0, -8, 0, -1}},
        {"height INT32_MIN", {8, INT32_MIN, 0, 0, 0, -1}},
        {"width and height 0", {0, 0, 0, 0, 0, -1}},
        {"code -1", {8, 8, 0, 0, -1, -1}},
        {"code -8", {8, 8, 0, 0, -8, -1}},
        {"code INT32_MIN", {8, 8, 0, 0, INT32_MIN, -1}},
    };
    // Two full glyphs at the start of a page: a call that went ahead would
    // paint, and a negative code taken at face value reads the guard page
    // before them.
    std::string error;
    GuardedMemory table = GuardedMemory::map(16, GuardedEdge::Start, &error);
    if (!table.mapped()) {
        rig.fail("glyph table", error);
        return rig.result;
    }
    std::fill(table.data(), table.data() + 16, uint8_t{0xFF});
    const std::span<const uint8_t> font{table.data(), 16};
    for (const Case& c : cases) {
        if (rig.frame(8, 8, 0x00, GuardedEdge::Start)) {
            rig.expect_painted(c.what, font, c.call, {}, kA1B2C3);
        }
    }
    // Null pointers: the call must not even look.
    if (rig.frame(8, 8, 0x00, GuardedEdge::Start)) {
        const NamedRegion regions[] = {{"frame buffer", rig.pixels().data(), rig.pixels().size()},
                                       {"glyph", full.data(), 8}};
        rig.call_on("null pixels", nullptr, full.data(), {8, 8, 0, 0, 0, -1}, regions);
        if (rig.call_on("null font", rig.pixels().data(), nullptr, {8, 8, 0, 0, 0, -1}, regions)) {
            rig.expect_buffer("null font", std::vector<uint8_t>(rig.pixels().size(), 0));
        }
        if (rig.call_on("null font, code 3", rig.pixels().data(), nullptr, {8, 8, 0, 0, 3, -1}, regions)) {
            rig.expect_buffer("null font, code 3", std::vector<uint8_t>(rig.pixels().size(), 0));
        }
    }
    return rig.result;
}

CheckResult large_buffer_cells(const GlyphExports& g, bool clipped) {
    // A buffer larger than 2^31 bytes, of which only the rows of the cells
    // painted here are memory: the rest of it is inaccessible, so a call
    // that lands anywhere else faults, and the check costs a few pages
    // however large the buffer (under Valgrind too, which tracks only those
    // pages).  With 64-bit pointers it is 60000 x 40000 pixels, 7.2 GB:
    // pixel indexes pass 2^31 and byte offsets 2^32.  A 32-bit process has
    // no room for that, so there it is 40000 x 20000, 2.4 GB: byte offsets
    // pass 2^31, so a signed 32-bit step in the offset arithmetic lands
    // elsewhere.  The buffer ends on a guard page; the top-right cell ends
    // on its last byte.
    GlyphRig rig(g);
    constexpr bool wide = sizeof(void*) >= 8;
    const int32_t width = wide ? 60000 : 40000, height = wide ? 40000 : 20000;
    const std::string size_name = std::to_string(width) + " x " + std::to_string(height);
    const Glyph glyph{0xFF, 0x81, 0x42, 0x24, 0x18, 0x24, 0x42, 0x81};
    std::vector<std::pair<int32_t, int32_t>> cells{{width - 8, 0}, {0, 0}, {width / 2 + 1, 1234}};
    if (clipped) {
        cells = {{width - 3, -2}, {-4, height - 8}};
    }
    // Each row of each cell inside the buffer, with the pixel on each side.
    std::vector<std::pair<size_t, size_t>> rows;
    for (auto [x, y] : cells) {
        for (int32_t r = 0; r < 8; ++r) {
            const int64_t py = int64_t{y} + r;
            if (py < 0 || py >= height) {
                continue;
            }
            const auto first = static_cast<int32_t>(std::max<int64_t>(int64_t{x} - 1, 0));
            const auto last = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + 8, width - 1));
            rows.emplace_back(static_cast<size_t>(pixel_offset(width, height, first, static_cast<int32_t>(py))),
                              size_t(last - first + 1) * 3);
        }
    }
    if (!rig.sparse_frame(width, height, rows)) {
        return rig.result;
    }
    for (auto [x, y] : cells) {
        const GlyphCall call{width, height, x, y, 0, kColorA1B2C3};
        const std::string what = "cell " + at(x, y) + " in " + size_name;
        if (!rig.call(what, glyph.data(), call)) {
            continue;
        }
        for (int32_t r = 0; r < 8; ++r) {
            const int64_t py = int64_t{y} + r;
            if (py < 0 || py >= height) {
                continue;
            }
            for (int32_t i = -1; i <= 8; ++i) {
                const int64_t px = int64_t{x} + i;
                if (px < 0 || px >= width) {
                    continue;
                }
                const bool set = i >= 0 && i < 8 && (glyph[size_t(r)] & (0x80 >> i));
                const auto offset = static_cast<size_t>(
                    pixel_offset(width, height, static_cast<int32_t>(px), static_cast<int32_t>(py)));
                const std::array<uint8_t, 3> want = set ? kA1B2C3 : std::array<uint8_t, 3>{0, 0, 0};
                uint8_t* have = rig.pixels().data() + offset;
                if (!std::equal(want.begin(), want.end(), have)) {
                    rig.fail(what, "pixel " + at(static_cast<int32_t>(px), static_cast<int32_t>(py)) + " at byte " +
                                       std::to_string(offset) + (set ? " is not painted" : " is painted"));
                }
                std::fill(have, have + 3, uint8_t{0});  // clean for the next cell
            }
        }
    }
    return rig.result;
}

CheckResult large_buffer_offsets(const GlyphExports& g) { return large_buffer_cells(g, false); }
CheckResult large_buffer_clipped(const GlyphExports& g) { return large_buffer_cells(g, true); }

CheckResult random_cells(const GlyphExports& g, bool clipped) {
    // Random buffers, cells inside (or in, across and beyond every edge),
    // random glyph bytes and colours with noise in bits 24-31, against the
    // model.
    GlyphRig rig(g);
    std::mt19937 random(20261222);
    std::vector<uint8_t> font(8 * 300);
    for (uint8_t& b : font) {
        b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    }
    const auto in = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int i = 0; i < 1500; ++i) {
        const int32_t width = in(clipped ? 1 : 8, 40), height = in(clipped ? 1 : 8, 40);
        const int32_t x = clipped ? in(-10, width + 2) : in(0, width - 8);
        const int32_t y = clipped ? in(-10, height + 2) : in(0, height - 8);
        const GlyphCall call{width, height, x, y, in(0, 299), static_cast<int32_t>(random())};
        if (!rig.frame(width, height, 0, i % 2 ? GuardedEdge::Start : GuardedEdge::End)) {
            break;
        }
        for (uint8_t& b : rig.pixels()) {
            b = static_cast<uint8_t>(random());
        }
        rig.expect_model("case " + std::to_string(i) + ": " + describe(call), font, call);
    }
    return rig.result;
}

CheckResult random_against_model(const GlyphExports& g) { return random_cells(g, false); }
CheckResult random_clipped_against_model(const GlyphExports& g) { return random_cells(g, true); }

// Holds threads until the last of them arrives, then lets them all go at
// once.  std::barrier would do, but the libstdc++ of GCC 12 (Debian's
// MinGW-w64 compiler) waits, wherever there is no futex, on a condition
// variable whose notifier does not take the mutex, after a check of the
// phase made before the waiter takes it: a thread preempted between that
// check and its wait misses the wake-up and sleeps for ever, so on a loaded
// machine the check hung under Wine.  Here the count is read and waited on
// under the one mutex.
class StartGate {
public:
    explicit StartGate(int threads) : waiting_(threads) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--waiting_ == 0) {
            open_.notify_all();
            return;
        }
        open_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    int waiting_;
};

CheckResult concurrent_calls(const GlyphExports& g) {
    // Each thread paints its own buffer with its own script of calls while
    // the others paint theirs; every buffer must end as the same script
    // leaves it when the calls are made one by one.
    constexpr int kThreads = 8, kCalls = 4000, kRounds = 3;
    constexpr int32_t kWidth = 37, kHeight = 29;
    std::mt19937 random(4242);
    std::vector<uint8_t> font(8 * 64);
    for (uint8_t& b : font) {
        b = static_cast<uint8_t>(random());
    }
    std::vector<std::vector<GlyphCall>> scripts(kThreads);
    for (auto& script : scripts) {
        for (int i = 0; i < kCalls; ++i) {
            script.push_back({kWidth, kHeight, static_cast<int32_t>(random() % (kWidth - 7)),
                              static_cast<int32_t>(random() % (kHeight - 7)), static_cast<int32_t>(random() % 64),
                              static_cast<int32_t>(random())});
        }
    }
    // Buffers between guard pages: a stray write ends the run at once
    // rather than corrupting what the comparison relies on.
    constexpr size_t kSize = size_t{kWidth} * kHeight * 3;
    CheckResult result;
    const auto run = [&](GuardedMemory& pixels, const std::vector<GlyphCall>& script) {
        for (const GlyphCall& c : script) {
            g.blit(pixels.data(), font.data(), c.width, c.height, c.x, c.y, c.code, c.color);
        }
    };
    const auto fresh = [&](int thread) {
        std::string error;
        GuardedMemory pixels = GuardedMemory::map(kSize, GuardedEdge::End, &error);
        if (!pixels.mapped()) {
            result.add_note(error + "\n");
        } else {
            std::fill(pixels.data(), pixels.data() + kSize, static_cast<uint8_t>(17 * thread));
        }
        return pixels;
    };

    std::vector<GuardedMemory> one_by_one;
    for (int t = 0; t < kThreads; ++t) {
        one_by_one.push_back(fresh(t));
        if (!result.kept()) {
            return result;
        }
        run(one_by_one.back(), scripts[size_t(t)]);
    }
    for (int round = 0; round < kRounds; ++round) {
        std::vector<GuardedMemory> together;
        for (int t = 0; t < kThreads; ++t) {
            together.push_back(fresh(t));
        }
        if (!result.kept()) {
            return result;
        }
        StartGate start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                run(together[size_t(t)], scripts[size_t(t)]);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t t = 0; t < kThreads; ++t) {
            if (const std::string d =
                    buffer_difference({together[t].data(), kSize}, {one_by_one[t].data(), kSize}, kWidth, kHeight);
                !d.empty()) {
                result.add_case("round " + std::to_string(round) + ", thread " + std::to_string(t),
                                "the buffer differs from the calls made one by one", d);
            }
        }
    }
    return result;
}

constexpr GlyphCheck checks[] = {
    {"cell-byte-offsets", "cell (2,1) of a 12 x 10 buffer: row 0 at byte 294, row 7 in memory row 1", Scope::Contract,
     cell_byte_offsets},
    {"bottom-up-rows", "picture row y is memory row height - 1 - y, each glyph row one memory row lower",
     Scope::Contract, bottom_up_rows},
    {"last-row-in-memory-row-0", "y = height - 8 puts the glyph's last row into memory row 0", Scope::Contract,
     last_row_in_memory_row_0},
    {"odd-width-stride", "the row stride is exactly width * 3 bytes, odd widths too", Scope::Contract,
     odd_width_stride},
    {"colour-bytes", "a painted pixel gets bits 16-23, 8-15, 0-7 of color in memory order; bits 24-31 never land",
     Scope::Contract, color_bytes},
    {"set-pixels-only", "only the glyph's set pixels are painted; the others keep their bytes", Scope::Contract,
     set_pixels_only},
    {"full-and-edge-rows", "a row byte 0xff paints 8 adjacent pixels, 0x81 only the cell's outer two", Scope::Contract,
     full_and_edge_rows},
    {"empty-glyph", "a glyph of eight zero bytes leaves the buffer unchanged", Scope::Contract, empty_glyph},
    {"code-used-whole", "code is used whole: 256, 1000 and 65537 reach glyphs beyond the 256th", Scope::Contract,
     code_used_whole},
    {"glyph-reads-bounded", "exactly the glyph's 8 bytes are read, never written, whatever code is, up to 2^31 - 1",
     Scope::Contract, glyph_reads_bounded},
    {"glyph-redefined",
     "a glyph redefined between two identical calls is painted as it is at the second: the library keeps nothing",
     Scope::Contract, glyph_redefined},
    {"frame-buffer-not-read",
     "pages of the frame buffer holding no set pixel are never touched, whatever they hold; painted pixels do not "
     "depend on what they held",
     Scope::Contract, frame_buffer_not_read},
    {"large-buffer-offsets",
     "offsets are computed in the pointer's width: a buffer past 2^31 bytes (7.2 GB with 64-bit pointers) is "
     "painted at the right bytes",
     Scope::Contract, large_buffer_offsets},
    {"wide-rows", "rows of every width from 2048 to 65536 pixels are painted at width * 3 byte steps", Scope::Contract,
     wide_rows},
    {"huge-frames",
     "frames out to a width or height of 2^31 - 1 are painted at the right bytes, where the address space has room",
     Scope::Contract, huge_frames},
    {"random-against-model", "random cells inside random buffers paint as the model does", Scope::Contract,
     random_against_model},
    {"concurrent-calls", "calls on different buffers from several threads give the bytes of calls made one by one",
     Scope::Contract, concurrent_calls},
    {"no-frame-buffer-reads",
     "the frame buffer's own pages (userfaultfd) report no read and no touch of a page without painted pixels, "
     "whatever signal handlers the library sets",
     Scope::Contract, frame_pages_report_no_reads},
    watch_check<GlyphCheck, Watch::Io>(),
    watch_check<GlyphCheck, Watch::ThreadsOrTimers>(),
    watch_check<GlyphCheck, Watch::Environment>(),
    {"clipped-cells",
     "glyphblit also paints the inside pixels of a cell partly outside the buffer, as an unclipped call would, "
     "and nothing outside",
     Scope::Choice, clipped_cells},
    {"clipped-reads-bounded",
     "glyphblit also reads only the glyph rows that land in the buffer for a cell partly or wholly outside it",
     Scope::Choice, clipped_reads_bounded},
    {"cells-outside",
     "glyphblit also paints nothing for a cell wholly outside the buffer, out to the ends of the 32-bit range",
     Scope::Choice, cells_outside},
    {"refused-calls",
     "glyphblit also paints and touches nothing for a width or height below 1, a negative code or a null pointer",
     Scope::Choice, refused_calls},
    {"large-buffer-clipped", "glyphblit also clips cells at the edges of a buffer past 2^31 bytes", Scope::Choice,
     large_buffer_clipped},
    {"random-clipped-against-model",
     "glyphblit also paints random cells in, across and beyond the buffer's edges as the model clips them",
     Scope::Choice, random_clipped_against_model},
};

}  // namespace

std::span<const GlyphCheck> glyph_checks() { return checks; }

}  // namespace contract
