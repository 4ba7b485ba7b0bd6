#include "glyph_rig.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>

#include "allocation_watch.h"
#include "case_note.h"
#include "hostkit/fault_trap.h"
#include "hostkit/hex_text.h"

namespace contract {

namespace {

// The memory row of the first wrong byte, a few pixels either side, as the
// expected and actual bytes of each pixel in memory order; '>' marks the
// pixel that holds it.
std::string pixels_around_first_difference(std::span<const uint8_t> actual, std::span<const uint8_t> expected,
                                           int32_t width) {
    const size_t size = std::min(actual.size(), expected.size());
    size_t first = 0;
    while (first < size && actual[first] == expected[first]) {
        ++first;
    }
    if (first == size || width <= 0) {
        return {};
    }
    constexpr size_t kSide = 3;
    const size_t columns = static_cast<size_t>(width);
    const size_t pixel = first / 3, row = pixel / columns, column = pixel % columns;
    const size_t from = column > kSide ? column - kSide : 0;
    const size_t to = std::min(columns - 1, column + kSide);
    std::string head = "  pixel    ", want = "  expected ", got = "  actual   ";
    for (size_t c = from; c <= to; ++c) {
        const size_t at = (row * columns + c) * 3;
        if (at + 3 > size) {
            break;
        }
        char cell[16];
        std::snprintf(cell, sizeof cell, "%c%-7zu", c == column ? '>' : ' ', c);
        head += cell;
        want += " " + hostkit::hex_bytes(expected.subspan(at, 3)) + " ";
        got += " " + hostkit::hex_bytes(actual.subspan(at, 3)) + " ";
    }
    return "  memory row " + std::to_string(row) + " around the first wrong pixel:\n" + head + "\n" + want + "\n" +
           got + "\n";
}

}  // namespace

std::string describe_address(uintptr_t address, std::span<const NamedRegion> regions) {
    std::string best;
    uintptr_t best_distance = UINTPTR_MAX;
    for (const NamedRegion& r : regions) {
        const auto start = reinterpret_cast<uintptr_t>(r.start);
        const uintptr_t end = start + r.size;
        uintptr_t distance = 0;
        std::string text;
        if (address < start) {
            distance = start - address;
            text = std::to_string(distance) + " bytes before the start of the " + std::string(r.name);
        } else if (address >= end) {
            distance = address - end + 1;
            text = std::to_string(distance) + (distance == 1 ? " byte" : " bytes") + " past the end of the " +
                   std::string(r.name);
        } else {
            text = "byte " + std::to_string(address - start) + " of the " + std::string(r.name);
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = text;
        }
    }
    char raw[32];
    std::snprintf(raw, sizeof raw, "%#llx", static_cast<unsigned long long>(address));
    return best.empty() ? std::string("address ") + raw : best + " (address " + raw + ")";
}

namespace {

// A place the call should touch: the glyph's bytes, or the painted part of
// one row of the cell.
struct Target {
    std::string what;  // "the glyph's 8 bytes", "row 3 of the cell"
    bool in_glyph;     // of the glyph table, else of the frame buffer
    int64_t offset;    // from the buffer's pointer
    int64_t length;
    std::string formula;  // how the offset is reached
    int64_t product;      // the offset's widest intermediate value
};

std::vector<Target> targets_of(const GlyphCall& c) {
    std::vector<Target> targets;
    if (c.code >= 0) {
        const int64_t offset = 8 * int64_t{c.code};
        targets.push_back({"the glyph's 8 bytes", true, offset, 8, "8 * code", offset});
    }
    for (int32_t r = 0; r < 8 && c.width > 0 && c.height > 0; ++r) {
        const int64_t py = int64_t{c.y} + r;
        const int64_t x0 = std::max<int64_t>(c.x, 0), x1 = std::min<int64_t>(int64_t{c.x} + 8, c.width);
        if (py < 0 || py >= c.height || x0 >= x1) {
            continue;
        }
        const int64_t row = (int64_t{c.height} - 1 - py) * c.width;
        const int64_t offset = (row + x0) * 3;
        targets.push_back({"row " + std::to_string(r) + " of the cell", false, offset, (x1 - x0) * 3,
                           "((height - 1 - y) * width + x) * 3", std::max(offset, row)});
    }
    return targets;
}

// "byte 12 of the glyph table", "8 bytes before the start of the frame
// buffer".
std::string place_in(const std::string& buffer, int64_t offset, int64_t size) {
    if (offset < 0) {
        return std::to_string(-offset) + (offset == -1 ? " byte" : " bytes") + " before the start of the " + buffer;
    }
    if (size >= 0 && offset >= size) {
        const int64_t past = offset - size + 1;
        return std::to_string(past) + (past == 1 ? " byte" : " bytes") + " past the end of the " + buffer;
    }
    return "byte " + std::to_string(offset) + " of the " + buffer;
}

// How far a lies past b, as the pointer arithmetic of this process sees it:
// modulo its width, signed, so that a byte just before b is -1 and not 2^32
// - 1 in a 32-bit process.
int64_t distance_past(uintptr_t a, uintptr_t b) { return static_cast<int64_t>(static_cast<intptr_t>(a - b)); }

}  // namespace

std::string describe_touch(uintptr_t address, hostkit::FaultAccess access, const uint8_t* pixels, const uint8_t* font,
                           const GlyphCall& call, std::span<const NamedRegion> regions) {
    using hostkit::FaultAccess;
    const char* verb = access == FaultAccess::Read      ? "read"
                       : access == FaultAccess::Write   ? "wrote"
                       : access == FaultAccess::Execute ? "ran code at"
                                                        : "touched";
    char raw[32];
    std::snprintf(raw, sizeof raw, "%#llx", static_cast<unsigned long long>(address));
    // Which buffer: the frame buffer for an access inside it, read or
    // written; the glyph for one inside its bytes; otherwise the one the
    // access is due to (reads of the glyph, writes of the frame buffer),
    // or, unknown, whichever place of either lies a whole number of 2^32
    // away or nearest.
    const int64_t frame_size = call.width > 0 && call.height > 0 ? int64_t{call.width} * call.height * 3 : -1;
    const auto frame_offset = distance_past(address, reinterpret_cast<uintptr_t>(pixels));
    const auto glyph_offset = distance_past(address, reinterpret_cast<uintptr_t>(font)) - 8 * int64_t{call.code};
    enum class Only { Either, GlyphTable, Frame } only = Only::Either;
    if (frame_size > 0 && frame_offset >= 0 && frame_offset < frame_size) {
        only = Only::Frame;
    } else if (call.code >= 0 && glyph_offset >= 0 && glyph_offset < 8) {
        only = Only::GlyphTable;
    } else if (access == FaultAccess::Read) {
        only = Only::GlyphTable;
    } else if (access == FaultAccess::Write) {
        only = Only::Frame;
    }
    const Target* best = nullptr;
    int64_t best_delta = 0;
    bool multiple = false;
    const std::vector<Target> targets = targets_of(call);
    for (const Target& t : targets) {
        if ((only == Only::Frame && t.in_glyph) || (only == Only::GlyphTable && !t.in_glyph)) {
            continue;
        }
        const uintptr_t base = reinterpret_cast<uintptr_t>(t.in_glyph ? font : pixels);
        auto delta = distance_past(address, base + static_cast<uintptr_t>(t.offset));
        // A byte inside the place is no distance away from it: a row the
        // call should not have read at all, say, rather than a bad offset.
        if (delta > 0 && delta < t.length) {
            delta = 0;
        }
        // A whole number of 2^32 away from a byte of the place: the offset
        // lost its upper bits.
        const auto low = static_cast<int64_t>(static_cast<uint32_t>(delta));
        const bool wraps = sizeof(uintptr_t) > 4 && delta != low && low < t.length;
        const auto distance = [](int64_t d) { return d < 0 ? -d : d; };
        if (!best || (wraps && !multiple) || (wraps == multiple && distance(delta) < distance(best_delta))) {
            best = &t;
            best_delta = wraps ? delta - low : delta;
            multiple = wraps;
        }
    }
    if (!best) {
        return std::string("the call ") + verb + " " + describe_address(address, regions);
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(best->in_glyph ? font : pixels);
    const std::string buffer = best->in_glyph ? "glyph table" : "frame buffer";
    std::string text = std::string("the call ") + verb + " " +
                       place_in(buffer, distance_past(address, base), best->in_glyph ? -1 : frame_size) + " (address " +
                       raw + ")" + (base == 0 ? ", a null pointer" : "") + "; " + best->what +
                       (best->in_glyph ? " are bytes " : " should be at bytes ") + std::to_string(best->offset) +
                       " to " + std::to_string(best->offset + best->length - 1) + " of it (" + best->formula + ")";
    if (multiple) {
        const int64_t times = (best_delta < 0 ? -best_delta : best_delta) >> 32;
        text += ", " + std::to_string(times) + " x 2^32 bytes " + (best_delta < 0 ? "after" : "before") +
                " the byte touched";
    } else if (best_delta != 0) {
        const int64_t d = best_delta < 0 ? -best_delta : best_delta;
        text += ", " + std::to_string(d) + (d == 1 ? " byte " : " bytes ") + (best_delta < 0 ? "after" : "before") +
                " the byte touched";
    }
    if (best->product > INT32_MAX) {
        text += "; " + best->formula + " reaches " + std::to_string(best->product) + ", which does not fit in 32 bits";
    }
    return text;
}

std::string buffer_difference(std::span<const uint8_t> actual, std::span<const uint8_t> expected, int32_t width,
                              int32_t height) {
    std::string text;
    size_t shown = 0, differing = 0;
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] == expected[i]) {
            continue;
        }
        if (++differing > 4) {
            continue;
        }
        ++shown;
        const size_t pixel = i / 3;
        const size_t memory_row = width > 0 ? pixel / static_cast<size_t>(width) : 0;
        const size_t column = width > 0 ? pixel % static_cast<size_t>(width) : 0;
        text += "  byte " + std::to_string(i) + " (pixel " + std::to_string(column) + "," +
                std::to_string(static_cast<int64_t>(height) - 1 - static_cast<int64_t>(memory_row)) + ", memory row " +
                std::to_string(memory_row) + ", byte " + std::to_string(i % 3) + "): 0x" +
                hostkit::hex_byte(actual[i]) + ", should be 0x" + hostkit::hex_byte(expected[i]) + "\n";
    }
    if (differing > shown) {
        text += "  ... " + std::to_string(differing - shown) + " more bytes differ\n";
    }
    if (shown > 0) {
        text += pixels_around_first_difference(actual, expected, width);
    }
    if (actual.size() != expected.size()) {
        text += "  sizes differ: " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) + "\n";
    }
    return text;
}

void GlyphRig::fail(std::string_view what, std::string_view why, std::string details) {
    // A blank line after a case's details sets the pixels apart from the
    // next case.
    result.add_case(std::string(what), std::string(why), details.empty() ? details : details + "\n");
}

bool GlyphRig::frame(int32_t width, int32_t height, uint8_t background, hostkit::GuardedEdge edge) {
    width_ = width;
    height_ = height;
    const size_t size = size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 3;
    std::string error;
    memory_ = hostkit::GuardedMemory::map(size, edge, &error);
    if (!memory_.mapped()) {
        fail("frame buffer", error);
        return false;
    }
    // Fresh pages are zero already; a large buffer is never filled, so only
    // the pages a call touches are ever backed.
    if (background != 0) {
        std::fill(memory_.data(), memory_.data() + size, background);
    }
    return true;
}

bool GlyphRig::sparse_frame(int32_t width, int32_t height, std::span<const std::pair<size_t, size_t>> windows) {
    width_ = width;
    height_ = height;
    const size_t size = size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 3;
    std::string error;
    memory_ = hostkit::GuardedMemory::windows(size, windows, &error);
    if (!memory_.mapped()) {
        fail("frame buffer", error);
        return false;
    }
    return true;
}

bool GlyphRig::call_on(std::string_view what, uint8_t* pixels, const uint8_t* font, const GlyphCall& c,
                       std::span<const NamedRegion> regions) {
    const auto blit = glyph_.blit;
    // The body outlives the kept state, so that destroying it is the host's
    // work whichever way the call ended.
    const std::function<void()> body = [=] { blit(pixels, font, c.width, c.height, c.x, c.y, c.code, c.color); };
    hostkit::FaultReport fault;
    note_case(what);
    {
        // Both outlive the call, which a fault abandons past the watch's
        // own resets: the call noted and the inside state come back here.
        const CallNoted none(PluginCall::None, {});
        const InsideStateKept kept;
        fault = hostkit::run_catching_faults(body);
    }
    if (fault.faulted) {
        fail(what, describe_touch(fault.address, fault.access, pixels, font, c, regions));
        return false;
    }
    return true;
}

bool GlyphRig::call(std::string_view what, const uint8_t* font, const GlyphCall& c,
                    std::span<const NamedRegion> more_regions) {
    std::vector<NamedRegion> regions{{"frame buffer", memory_.data(), memory_.size()}};
    regions.insert(regions.end(), more_regions.begin(), more_regions.end());
    return call_on(what, memory_.data(), font, c, regions);
}

void GlyphRig::expect_buffer(std::string_view what, std::span<const uint8_t> expected) {
    if (const std::string d = buffer_difference(pixels(), expected, width_, height_); !d.empty()) {
        fail(what, "the frame buffer differs", d);
    }
}

void GlyphRig::expect_model(std::string_view what, std::span<const uint8_t> font, const GlyphCall& c) {
    std::vector<uint8_t> expected(pixels().begin(), pixels().end());
    model_paint(expected, font, c);
    const NamedRegion font_region{"glyph table", font.data(), font.size()};
    if (call(what, font.data(), c, {&font_region, 1})) {
        expect_buffer(what, expected);
    }
}

void GlyphRig::expect_painted(std::string_view what, std::span<const uint8_t> font, const GlyphCall& c,
                              const std::vector<size_t>& painted, std::array<uint8_t, 3> bytes) {
    std::vector<uint8_t> expected(pixels().begin(), pixels().end());
    for (size_t offset : painted) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<ptrdiff_t>(offset));
    }
    const NamedRegion font_region{"glyph table", font.data(), font.size()};
    if (call(what, font.data(), c, {&font_region, 1})) {
        expect_buffer(what, expected);
    }
}

void GlyphRig::expect_painted(std::string_view what, std::span<const uint8_t> font, const GlyphCall& c,
                              std::initializer_list<size_t> painted, std::array<uint8_t, 3> bytes) {
    expect_painted(what, font, c, std::vector<size_t>(painted), bytes);
}

}  // namespace contract
