// The words a failing check gives a plug-in author: a stray access named by
// its kind, buffer and the place it should have been, with the marks of
// 32-bit offset arithmetic; an MMU trace's expected reads in the plug-in's
// own order; the case in progress as its board says.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "contract/case_note.h"
#include "contract/glyph_rig.h"
#include "contract/mmu_rig.h"
#include "contract/under_valgrind.h"
#include "hostkit/fault_trap.h"
#include "hostkit/guarded_memory.h"

namespace {

using contract::GlyphCall;
using hostkit::FaultAccess;

struct TouchCase {
    const char* name;
    int64_t pixels_offset;  // of the touched address from pixels, or
    int64_t font_offset;    // from font, when pixels_offset is INT64_MIN
    FaultAccess access;
    GlyphCall call;
    bool wide_only;  // needs 64-bit pointers (a distance of 2^32 or more)
    std::vector<std::string> says;
};

std::ostream& operator<<(std::ostream& out, const TouchCase& c) { return out << c.name; }

class Touches : public ::testing::TestWithParam<TouchCase> {};

TEST_P(Touches, NameTheAccessTheBufferAndWhereItShouldHaveBeen) {
    const TouchCase& c = GetParam();
    if (c.wide_only && sizeof(void*) < 8) {
        GTEST_SKIP() << "a 32-bit process has no distances of 2^32";
    }
    // Addresses only: nothing is touched, so any values serve.
    const uintptr_t pixels = sizeof(void*) >= 8 ? uintptr_t(0x7f0000000000) : uintptr_t(0x40000000);
    const uintptr_t font = sizeof(void*) >= 8 ? uintptr_t(0x7e0000000000) : uintptr_t(0x20000000);
    const uintptr_t address = c.pixels_offset != INT64_MIN ? pixels + static_cast<uintptr_t>(c.pixels_offset)
                                                           : font + static_cast<uintptr_t>(c.font_offset);
    const std::string text = contract::describe_touch(address, c.access, reinterpret_cast<const uint8_t*>(pixels),
                                                      reinterpret_cast<const uint8_t*>(font), c.call, {});
    for (const std::string& part : c.says) {
        EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin: " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Glyph, Touches,
    ::testing::Values(
        // font + 8 * code in 32 bits: code 2^31 - 1 gives font - 8.
        TouchCase{
            "glyph_offset_in_32_bits",
            INT64_MIN,
            -8,
            FaultAccess::Read,
            {9, 8, 0, 0, INT32_MAX, 0},
            true,
            {"the call read 8 bytes before the start of the glyph table (address 0x",
             "the glyph's 8 bytes are bytes 17179869176 to 17179869183 of it (8 * code)",
             "4 x 2^32 bytes after the byte touched", "8 * code reaches 17179869176, which does not fit in 32 bits"}},
        // A frame 2^31 - 1 pixels wide, row 0 of the cell at (0,0) is at
        // 7 * (2^31 - 1) * 3 = 45097156587: in 32 bits, at 2147483627.
        TouchCase{"row_offset_in_32_bits",
                  2147483627,
                  0,
                  FaultAccess::Write,
                  {INT32_MAX, 8, 0, 0, 0, 0},
                  true,
                  {"the call wrote byte 2147483627 of the frame buffer",
                   "row 0 of the cell should be at bytes 45097156587 to 45097156610 of it",
                   "10 x 2^32 bytes after the byte touched", "which does not fit in 32 bits"}},
        // A plain overrun: no wrap, no overflow, the nearest row named.
        TouchCase{"one_byte_past_the_end",
                  120,
                  0,
                  FaultAccess::Write,
                  {5, 8, 0, 0, 0, 0},
                  false,
                  {"the call wrote 1 byte past the end of the frame buffer",
                   "row 0 of the cell should be at bytes 105 to 119 of it", "15 bytes before the byte touched"}},
        // A read inside the frame buffer is a read of it, however near the
        // glyph table lies.
        TouchCase{"read_of_the_frame_buffer",
                  30,
                  0,
                  FaultAccess::Read,
                  {8, 8, 0, 0, 0, 0},
                  false,
                  {"the call read byte 30 of the frame buffer"}},
        // Where the platform cannot tell, it says "touched".
        TouchCase{"access_unknown",
                  -3,
                  0,
                  FaultAccess::Unknown,
                  {8, 8, 0, 0, 0, 0},
                  false,
                  {"the call touched 3 bytes before the start of the frame buffer"}},
        // A write into the glyph is a write of the glyph table.
        TouchCase{"write_to_the_glyph",
                  INT64_MIN,
                  8 * 3 + 2,
                  FaultAccess::Write,
                  {8, 8, 0, 0, 3, 0},
                  false,
                  {"the call wrote byte 26 of the glyph table", "are bytes 24 to 31 of it (8 * code)"}}),
    [](const ::testing::TestParamInfo<TouchCase>& p) { return std::string(p.param.name); });

TEST(Touches, AStrayWriteThroughTheTrapIsNamedAWrite) {
    if (contract::under_valgrind()) {
        // Its signal frames do not say, and it would report the touches.
        GTEST_SKIP() << "under Valgrind a faulting access is not named";
    }
    std::string error;
    hostkit::GuardedMemory page = hostkit::GuardedMemory::map(16, hostkit::GuardedEdge::End, &error);
    ASSERT_TRUE(page.mapped()) << error;
    volatile uint8_t* past = page.data() + 16;  // the guard page
    const hostkit::FaultReport wrote = hostkit::run_catching_faults([&] { *past = 1; });
    const hostkit::FaultReport read = hostkit::run_catching_faults([&] { (void)*past; });
    ASSERT_TRUE(wrote.faulted && read.faulted);
    if (wrote.access == FaultAccess::Unknown) {
        GTEST_SKIP() << "this platform does not say what a faulting access did";
    }
    EXPECT_EQ(wrote.access, FaultAccess::Write);
    EXPECT_EQ(read.access, FaultAccess::Read);
}

// The plug-in reads an entry's bytes at +0 .. +3, 0x800 away from the right
// entry: the expected reads, put in that order, differ by 0x800 each.
TEST(ReadOrder, ExpectedReadsFollowThePluginsOrderOfOffsets) {
    hostkit::Trace expected, actual;
    for (uint32_t k : {2u, 3u, 1u, 0u}) {
        expected.push_back(hostkit::Event::bus(0x100C + k, 0, 1));
    }
    for (uint32_t k : {0u, 1u, 2u, 3u}) {
        actual.push_back(hostkit::Event::bus(0x180C + k, 0, 1));
    }
    const hostkit::Trace aligned = contract::in_plugin_read_order(expected, actual);
    ASSERT_EQ(aligned.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(actual[k].address - aligned[k].address, 0x800u) << k;
    }
    const std::string text = contract::walk_difference(expected, actual);
    EXPECT_EQ(text.rfind("call 1: expected read  0x0000100c", 0), 0u) << text;
    EXPECT_NE(text.find("got read  0x0000180c"), std::string::npos) << text;
}

TEST(CaseBoard, SaysTheCaseAndTheCallInProgress) {
    contract::CaseBoard board{};
    contract::note_case("no board up: nowhere");  // no board: nothing to see
    contract::use_case_board(&board);
    EXPECT_EQ(contract::describe_case(board), "");
    contract::note_case("call %u of %u, dirbase %x", {5, 10, 0xABC});
    {
        const contract::CallNoted access(contract::PluginCall::MmuAccess, {0x00C03456, 0x12, 1});
        const std::string during = contract::describe_case(board);
        EXPECT_EQ(during,
                  "in case 'call 5 of 10, dirbase 0x00000abc', during eZ80cpummuki(address 0x00c03456, data "
                  "0x00000012, flags 0x00000001)");
        {
            // A call from inside a callback, then the outer one again.
            const contract::CallNoted init(contract::PluginCall::MmuInit, {0, 1});
            EXPECT_NE(contract::describe_case(board).find("eZ80cpummuki_init(a null bus function, a fault function)"),
                      std::string::npos);
        }
        EXPECT_EQ(contract::describe_case(board), during);
    }
    EXPECT_EQ(contract::describe_case(board), "in case 'call 5 of 10, dirbase 0x00000abc'");
    contract::note_case("cell (-3,-3)");
    {
        const contract::CallNoted blit(contract::PluginCall::Blit,
                                       {12, 12, uint32_t(-3), uint32_t(-3), 0, uint32_t(-1)});
        EXPECT_EQ(contract::describe_case(board),
                  "in case 'cell (-3,-3)', during glyphblit(width 12, height 12, x -3, y -3, code 0, color "
                  "0xffffffff)");
    }
    contract::use_case_board(nullptr);
    EXPECT_EQ(contract::crash_cause(board), "");
    board.crash_signal = 11;
    board.null_call = 1;
    EXPECT_EQ(contract::crash_cause(board), "a call through a null function pointer");
}

// The library shares the writer's memory: whatever it left on the board,
// the reader's text is bounded and printable.
TEST(CaseBoard, AScribbledBoardStillReadsAsBoundedText) {
    contract::CaseBoard board;
    std::memset(&board, 0xFF, sizeof board);
    const std::string text = contract::describe_case(board);
    EXPECT_LT(text.size(), 2 * contract::CaseBoard::kTextBytes);
    for (const char c : text) {
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << int(c);
    }
}

}  // namespace
