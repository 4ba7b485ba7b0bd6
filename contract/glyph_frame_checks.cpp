// Frames far wider or taller than the others checks use, out to what the
// 32-bit signed width and height allow.  Only the rows a cell paints are
// memory; everything else is reserved and inaccessible, so a call that
// lands anywhere else faults and names the byte, and each check costs a
// few pages however large the frame.
#include <algorithm>
#include <climits>
#include <vector>

#include "glyph_check_parts.h"
#include "glyph_rig.h"
#include "under_valgrind.h"

namespace contract {

namespace {

constexpr int32_t kColor = 0x00A1B2C3;
constexpr uint8_t kBytes[3] = {0xA1, 0xB2, 0xC3};
// Rows 0xff, 0x81 and a diagonal: a wrong stride or offset lands a row
// elsewhere, a wrong column step spreads it.
constexpr Glyph kGlyph{0xFF, 0x81, 0x42, 0x24, 0x18, 0x24, 0x42, 0x81};

// The most address space one cell's rows may span here.  Valgrind tracks
// every mapping it is given and takes minutes over a reservation of tens of
// gigabytes, so under it only cells whose rows lie closer together run.
uint64_t span_limit() {
    if (under_valgrind()) {
        return uint64_t{1} << 28;
    }
    return sizeof(void*) >= 8 ? uint64_t{1} << 40 : uint64_t{1} << 30;
}

std::string at(int64_t x, int64_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

// Paints one cell into a width x height frame of which only the cell's
// rows, one pixel wider on each side, are memory, and checks every byte of
// them.  The frame itself is never mapped whole: its pixels pointer is
// placed so that the rows fall on the memory.
void paint_cell(GlyphRig& rig, std::string& skipped, int32_t width, int32_t height, int32_t x, int32_t y) {
    const std::string what = "cell " + at(x, y) + " in " + std::to_string(width) + " x " + std::to_string(height);
    struct Row {
        uint64_t offset;  // of its first byte in the frame
        size_t length;
        int64_t first_pixel;
        int32_t row;
    };
    std::vector<Row> rows;
    for (int32_t r = 0; r < 8; ++r) {
        const int64_t py = int64_t{y} + r;
        const int64_t first = std::max<int64_t>(int64_t{x} - 1, 0);
        const int64_t last = std::min<int64_t>(int64_t{x} + 8, int64_t{width} - 1);
        const uint64_t offset = static_cast<uint64_t>(((int64_t{height} - 1 - py) * width + first) * 3);
        rows.push_back({offset, static_cast<size_t>(last - first + 1) * 3, first, r});
    }
    // Memory rows run backwards: row 7 of the cell lies lowest.
    const uint64_t low = rows.back().offset;
    const uint64_t high = rows.front().offset + rows.front().length;
    if (high - low > span_limit()) {
        skipped += what + ": its rows span " + std::to_string(high - low) + " bytes, more than " +
                   std::to_string(span_limit()) + " this process can reserve here\n";
        return;
    }
    std::vector<std::pair<size_t, size_t>> windows;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        windows.emplace_back(static_cast<size_t>(it->offset - low), it->length);
    }
    std::string error;
    hostkit::GuardedMemory memory = hostkit::GuardedMemory::windows(static_cast<size_t>(high - low), windows, &error);
    if (!memory.mapped()) {
        rig.fail(what, "cannot reserve the cell's rows: " + error);
        return;
    }
    // The frame's first byte, wherever that is: only the rows are touched.
    auto* pixels = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory.data()) - static_cast<uintptr_t>(low));
    const NamedRegion regions[] = {{"cell's rows", memory.data(), memory.size()}, {"glyph", kGlyph.data(), 8}};
    if (!rig.call_on(what, pixels, kGlyph.data(), {width, height, x, y, 0, kColor}, regions)) {
        return;
    }
    for (const Row& row : rows) {
        const uint8_t* have = memory.data() + (row.offset - low);
        for (size_t i = 0; i < row.length / 3; ++i) {
            const int64_t column = row.first_pixel + static_cast<int64_t>(i) - x;
            const bool set = column >= 0 && column < 8 && (kGlyph[static_cast<size_t>(row.row)] & (0x80 >> column));
            for (size_t k = 0; k < 3; ++k) {
                const uint8_t want = set ? kBytes[k] : 0;
                if (have[3 * i + k] != want) {
                    rig.fail(what, "pixel " + at(row.first_pixel + static_cast<int64_t>(i), int64_t{y} + row.row) +
                                       (set ? " is not painted" : " is painted"));
                    k = 3;
                    i = row.length;
                }
            }
        }
    }
}

// Room for one frame: its bytes must fit one object of the address space.
uint64_t frame_bytes(int32_t width, int32_t height) {
    return uint64_t(uint32_t(width)) * uint64_t(uint32_t(height)) * 3;  // below 2^64 for any positive pair
}

bool frame_fits(int32_t width, int32_t height) {
    const uint64_t bytes = frame_bytes(width, height);
    // A 64-bit process here has 2^47 bytes of address space, a 32-bit one
    // 2^32; the cells' rows must fit as well, which the frame's size bounds.
    return bytes < (sizeof(void*) >= 8 ? uint64_t{1} << 46 : uint64_t{1} << 31);
}

}  // namespace

CheckResult wide_rows(const GlyphExports& g) {
    GlyphRig rig(g);
    std::string skipped;
    for (int32_t width : {2048, 2049, 2050, 3000, 4095, 4097, 6143, 8192, 10923, 16385, 21845, 32767, 32768, 32769,
                          43691, 50001, 65535, 65536}) {
        for (auto [x, y] : {std::pair{0, 0}, {width / 2 + 1, 3}, {width - 8, 8}}) {
            paint_cell(rig, skipped, width, 16, x, y);
        }
    }
    rig.result.not_all_tried = std::move(skipped);
    return std::move(rig.result);
}

CheckResult huge_frames(const GlyphExports& g) {
    GlyphRig rig(g);
    struct Frame {
        int32_t width, height;
    };
    const Frame frames[] = {
        {INT32_MAX, 8},
        {8, INT32_MAX},
        {INT32_MAX, 9},
        {9, INT32_MAX},
        {65536, 65536},
        {46341, 46341},
        {1 << 20, 4096},
        {4096, 1 << 20},
        {INT32_MAX, 21845},
        {INT32_MAX, INT32_MAX},
        // Long and wide frames that fit a 32-bit process too, so that the
        // check paints something wherever it runs.
        {8, 1 << 24},
        {1 << 22, 8},
    };
    std::string skipped;
    for (const Frame& f : frames) {
        const std::string name = std::to_string(f.width) + " x " + std::to_string(f.height);
        if (!frame_fits(f.width, f.height)) {
            skipped += "frame " + name + ": its " + std::to_string(frame_bytes(f.width, f.height)) +
                       " bytes do not fit this process's address space\n";
            continue;
        }
        for (auto [x, y] : {std::pair{0, 0}, {f.width - 8, f.height - 8}, {f.width - 8, 0}, {0, f.height - 8}}) {
            paint_cell(rig, skipped, f.width, f.height, x, y);
        }
    }
    rig.result.not_all_tried = std::move(skipped);
    return std::move(rig.result);
}

}  // namespace contract
