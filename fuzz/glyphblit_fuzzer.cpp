// Differential fuzzing of the glyphblit plug-in, loaded by file name as a
// host loads it.  Each input is one call: any width, height, position, code
// and colour.  The frame buffer sits against an inaccessible guard page and
// the glyph's 8 bytes end against another, with everything before them in
// the table poisoned for AddressSanitizer, so a byte read or written outside
// them stops the run.  Around the cell, every byte of the frame is then
// compared with what the contract's glyph model paints there.
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract/checks.h"
#include "contract/glyph_model.h"
#include "glyph_scenario.h"
#include "hostkit/guarded_memory.h"

namespace {

using fuzz::GlyphScenario;
using hostkit::GuardedEdge;
using hostkit::GuardedMemory;

constexpr size_t kPage = 4096;

__extension__ typedef __int128 wide;

// The largest frame buffer an input may ask for; bigger ones are cut down
// in height.  It is address space only: untouched pages cost nothing.
constexpr size_t kFrameBytes = size_t{8} << 30;
constexpr size_t kFrameGuard = size_t{1} << 16;
// Buffers up to this size are compared whole, with a page on either side;
// larger ones in a window of 24 rows by 40 pixels around the cell.
constexpr size_t kWholeCompare = size_t{1} << 16;
// The glyph table may reach 8 * 2^31 bytes below the glyph; all of it is
// reserved and inaccessible.
constexpr size_t kFontReach = size_t{16} << 30;

contract::LoadedGlyph loaded;
contract::GlyphExports exports;
GuardedMemory frame;
GuardedMemory font_page;

struct Range {
    size_t offset, length;  // in the frame region
};

uint8_t pattern(size_t offset, uint8_t salt) {
    const size_t o = offset ^ (offset >> 9);
    return static_cast<uint8_t>((o * 0x9Du) ^ salt ^ 0x5Bu);
}

// [from, to) in frame offsets, cut to the frame region.
void add_range(std::vector<Range>& ranges, wide from, wide to) {
    if (from < 0) {
        from = 0;
    }
    if (to > static_cast<wide>(kFrameBytes)) {
        to = kFrameBytes;
    }
    if (from < to) {
        ranges.push_back({static_cast<size_t>(from), static_cast<size_t>(to - from)});
    }
}

[[noreturn]] void finding(const GlyphScenario& g, int32_t height, const std::string& what) {
    std::fprintf(stderr, "\n== glyphblit: %s\n   width %d height %d (asked %d) x %d y %d code %d color 0x%08x%s%s%s\n",
                 what.c_str(), g.width, height, g.height, g.x, g.y, g.code, static_cast<uint32_t>(g.color),
                 g.null_pixels ? " pixels=null" : "", g.null_font ? " font=null" : "",
                 g.at_start ? " buffer at the lower guard" : "");
    std::abort();
}

// Without its plug-in and its memory there is nothing to fuzz: a failure
// here ends the run with status 2.
[[noreturn]] void cannot_start(const std::string& why) {
    std::fprintf(stderr, "glyphblit fuzzer: %s\n", why.c_str());
    std::exit(2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!contract::load_glyph(GLYPHBLIT_PATH, &loaded, &error)) {
        cannot_start(error);
    }
    exports = loaded.exports;
    frame = GuardedMemory::map_between_guards(kFrameBytes, kFrameGuard, GuardedEdge::End, &error);
    font_page = GuardedMemory::map_between_guards(kPage, kFontReach + kPage, GuardedEdge::End, &error);
    if (!frame.mapped() || !font_page.mapped()) {
        cannot_start(error);
    }
    // Only the glyph's own 8 bytes, at the end of the page, may be read.
    __asan_poison_memory_region(font_page.data(), kPage - 8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const GlyphScenario g = GlyphScenario::decode(data, size);

    // The buffer the host hands over: width * height * 3 bytes, ending at
    // the guard above it or starting at the one below.
    const int32_t width = g.width;
    int32_t height = g.height;
    const bool has_area = width > 0 && height > 0;
    if (has_area && int64_t{width} * height > static_cast<int64_t>(kFrameBytes / 3)) {
        height = static_cast<int32_t>(kFrameBytes / (size_t{3} * static_cast<size_t>(width)));
    }
    const size_t bytes = has_area ? size_t{3} * static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    const size_t start = g.at_start ? 0 : kFrameBytes - bytes;
    // With no buffer at all the pointer sits in the middle of a guard, so
    // any store near it faults.
    uint8_t* pixels = g.null_pixels ? nullptr
                      : bytes == 0  ? frame.data() + frame.size() + kFrameGuard / 2
                                    : frame.data() + start;

    // The glyph table: glyph `code` is the 8 bytes before the guard.  A
    // negative code has no glyph; then those bytes are poisoned too and the
    // table pointer sits on the guard.
    uint8_t* glyph_at = font_page.data() + font_page.size() - 8;
    std::memcpy(glyph_at, g.glyph.data(), 8);
    const uint8_t* font = nullptr;
    if (!g.null_font) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(glyph_at);
        font = g.code >= 0 ? reinterpret_cast<const uint8_t*>(at - 8 * static_cast<uintptr_t>(g.code)) : glyph_at + 8;
    }
    if (g.code < 0) {
        __asan_poison_memory_region(glyph_at, 8);
    }

    // What the model paints: the cell's set bits that fall inside the buffer,
    // as offsets from the buffer's start.
    std::vector<contract::PaintedByte> paints;
    if (pixels && font) {
        paints = contract::model_painted_bytes(std::span<const uint8_t, 8>(g.glyph.data(), 8),
                                               {width, height, g.x, g.y, g.code, g.color});
    }

    // The bytes compared afterwards, each first set to a pattern.
    // Small buffers whole with a page either side; always the rows around
    // where the cell would land unclipped, inside the buffer or not.
    std::vector<Range> ranges;
    const bool windowed = bytes > kWholeCompare;
    if (pixels && bytes > 0) {
        if (!windowed) {
            add_range(ranges, static_cast<wide>(start) - kPage, static_cast<wide>(start + bytes) + kPage);
        }
        for (wide py = wide{g.y} - 8; py < wide{g.y} + 16; ++py) {
            const wide row = static_cast<wide>(start) + ((height - 1 - py) * width + (wide{g.x} - 16)) * 3;
            add_range(ranges, row, row + 40 * 3);
        }
    }
    for (const Range& r : ranges) {
        for (size_t o = r.offset; o < r.offset + r.length; ++o) {
            frame.data()[o] = pattern(o, g.salt);
        }
    }

    exports.blit(pixels, font, width, height, g.x, g.y, g.code, g.color);

    std::vector<uint8_t> want;
    for (const Range& r : ranges) {
        want.resize(r.length);
        for (size_t k = 0; k < r.length; ++k) {
            want[k] = pattern(r.offset + k, g.salt);
        }
        for (const contract::PaintedByte& p : paints) {
            const uint64_t at = start + p.offset;
            if (at >= r.offset && at < r.offset + r.length) {
                want[at - r.offset] = p.value;
            }
        }
        const uint8_t* got = frame.data() + r.offset;
        if (std::memcmp(got, want.data(), r.length) != 0) {
            size_t k = 0;
            while (got[k] == want[k]) {
                ++k;
            }
            const size_t o = r.offset + k;
            const bool inside = o >= start && o < start + bytes;
            char where[160];
            if (inside) {
                const size_t pixel = (o - start) / 3;
                std::snprintf(where, sizeof where, "pixel (%zu, %zu) byte %zu", pixel % static_cast<size_t>(width),
                              static_cast<size_t>(height) - 1 - pixel / static_cast<size_t>(width), (o - start) % 3);
            } else {
                std::snprintf(where, sizeof where, "%s the buffer by %zu bytes", o < start ? "before" : "after",
                              o < start ? start - o : o - (start + bytes) + 1);
            }
            finding(g, height,
                    std::string("byte at ") + where + " is " + std::to_string(got[k]) + ", expected " +
                        std::to_string(want[k]));
        }
    }
    if (g.code < 0) {
        __asan_unpoison_memory_region(glyph_at, 8);
    }
    if (std::memcmp(glyph_at, g.glyph.data(), 8) != 0) {
        finding(g, height, "the glyph table was written");
    }

    // Back to all zero, the state every input starts from.
    for (const Range& r : ranges) {
        std::memset(frame.data() + r.offset, 0, r.length);
        // Pages far from both ends go back, so that windows all over the
        // frame do not pile up resident memory.
        if (r.offset > kWholeCompare + kPage && r.offset + r.length + kWholeCompare + kPage < kFrameBytes) {
            std::string error;
            if (!frame.release(r.offset, r.length, &error)) {
                std::fprintf(stderr, "glyphblit fuzzer: %s\n", error.c_str());
                std::abort();
            }
        }
    }
    return 0;
}
