// A frame buffer between guard pages and calls of the glyph plug-in made
// the way a careful host makes them: inside a fault trap, so that a stray
// access becomes a failure that names the byte, and compared byte for byte
// with what the call must leave, from the model or written out by hand.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks.h"
#include "glyph_model.h"
#include "hostkit/fault_trap.h"
#include "hostkit/guarded_memory.h"

namespace contract {

using Glyph = std::array<uint8_t, 8>;

// Memory the plug-in is handed, by name, to say where a fault landed.
struct NamedRegion {
    std::string_view name;
    const uint8_t* start;
    size_t size;
};

// "3 bytes past the end of the frame buffer", "byte 12 of the glyph".
std::string describe_address(uintptr_t address, std::span<const NamedRegion> regions);

// A fault inside a glyphblit call, in words: whether it read or wrote,
// which buffer it touched and where, and where the call should have read
// the glyph or written the cell's rows; the distance from there when it is
// a whole multiple of 2^32, and the offset product when that does not fit
// in 32 bits (both the marks of offset arithmetic done in 32 bits).
// regions name other memory, for an access near none of those places.
std::string describe_touch(uintptr_t address, hostkit::FaultAccess access, const uint8_t* pixels, const uint8_t* font,
                           const GlyphCall& call, std::span<const NamedRegion> regions);

// Where actual and expected part, pixel by pixel, for a width x height
// buffer; empty when they agree.
std::string buffer_difference(std::span<const uint8_t> actual, std::span<const uint8_t> expected, int32_t width,
                              int32_t height);

class GlyphRig {
public:
    explicit GlyphRig(const GlyphExports& glyph) : glyph_(glyph) {}

    // What the check has found so far.
    CheckResult result;

    // A fresh width x height frame buffer filled with background, whose
    // given edge lies on a guard page.  False, with a failure, when it
    // cannot be mapped.
    bool frame(int32_t width, int32_t height, uint8_t background,
               hostkit::GuardedEdge edge = hostkit::GuardedEdge::End);
    // The same, zeroed, of which only the windows, (offset, length) byte
    // ranges, are memory (GuardedMemory::windows): for buffers far larger
    // than what a check touches.
    bool sparse_frame(int32_t width, int32_t height, std::span<const std::pair<size_t, size_t>> windows);
    std::span<uint8_t> pixels() { return {memory_.data(), memory_.size()}; }
    hostkit::GuardedMemory& memory() { return memory_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Calls the plug-in on the frame buffer inside a fault trap; a fault
    // becomes a failure naming the byte.  True when the call came back.
    bool call(std::string_view what, const uint8_t* font, const GlyphCall& call,
              std::span<const NamedRegion> more_regions = {});
    // The same on any pixels pointer, for calls that must touch nothing.
    bool call_on(std::string_view what, uint8_t* pixels, const uint8_t* font, const GlyphCall& call,
                 std::span<const NamedRegion> regions);

    // Paints through the plug-in and compares the whole buffer with the
    // model's painting of the buffer as it was.
    void expect_model(std::string_view what, std::span<const uint8_t> font, const GlyphCall& call);

    // Paints through the plug-in and compares the whole buffer with the
    // buffer as it was, with bytes b0 b1 b2 at each offset in painted.
    void expect_painted(std::string_view what, std::span<const uint8_t> font, const GlyphCall& call,
                        std::initializer_list<size_t> painted, std::array<uint8_t, 3> bytes);
    void expect_painted(std::string_view what, std::span<const uint8_t> font, const GlyphCall& call,
                        const std::vector<size_t>& painted, std::array<uint8_t, 3> bytes);

    // Records a failure when the buffer differs from expected.
    void expect_buffer(std::string_view what, std::span<const uint8_t> expected);

    // A case that differed: what was done, and why in a line, or why in a
    // line and the details under it.
    void fail(std::string_view what, std::string_view why, std::string details = {});

private:
    const GlyphExports& glyph_;
    hostkit::GuardedMemory memory_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace contract
