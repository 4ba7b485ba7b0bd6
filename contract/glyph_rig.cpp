#include "glyph_rig.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "allocation_watch.h"
#include "hostkit/fault_trap.h"

namespace contract {

namespace {

std::string byte_hex(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

// Past this many, failures of one check are counted, not spelled out.
constexpr int kReportedFailures = 6;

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
        want += " " + byte_hex(expected[at]) + byte_hex(expected[at + 1]) + byte_hex(expected[at + 2]) + " ";
        got += " " + byte_hex(actual[at]) + byte_hex(actual[at + 1]) + byte_hex(actual[at + 2]) + " ";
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
                std::to_string(memory_row) + ", byte " + std::to_string(i % 3) + "): " + byte_hex(actual[i]) +
                ", should be " + byte_hex(expected[i]) + "\n";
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

void GlyphRig::fail(std::string_view what, std::string_view why) {
    if (++reported_ <= kReportedFailures) {
        failures += std::string(what) + ": " + std::string(why) + "\n";
    } else if (reported_ == kReportedFailures + 1) {
        failures += "(further failures of this check not shown)\n";
    }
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
    {
        const InsideStateKept kept;
        fault = hostkit::run_catching_faults(body);
    }
    if (fault.faulted) {
        fail(what, "the call touched " + describe_address(fault.address, regions));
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
        fail(what, "the frame buffer differs:\n" + d);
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
