// plughost map and walk over a memory image the test builds: the listing
// merges contiguous pages and shows what each entry says; the walk prints
// the plug-in's bus trace, its result or the fault and why, and leaves the
// file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <ez80-plugins/pagewarden.h>
#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

// 32 KiB of physical memory starting at base.  Directory at base + 0x1000.
// Slot 1 (0x00400000-) has its table at base + 0x2400, a 1 KiB step with
// the ignored bits 1-9 all set:
//   pages 0-2  rw, frames base + 0x5000.. (one run)
//   page 3     r-, accessed, attribute 2, frame base + 0x3000
//   page 4     absent
//   page 5     -w, attribute 0, frame base + 0x4000
// Slot 1023 maps its last page, 0xfffff000, rw onto frame base + 0x0000.
std::vector<uint8_t> build_image(uint32_t base) {
    // The image is zero-filled, so an entry that is not written below reads as 0, which is not
    // present. Pages such as page 4 of slot 1 are absent for that reason alone.
    std::vector<uint8_t> image(0x8000);
    // Takes a physical address and subtracts base to get the image offset, storing the value low
    // byte first. Because of at(), an address outside the 32 KiB throws instead of writing past
    // the buffer.
    const auto put32 = [&](uint32_t phys, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k) {
            image.at(phys - base + k) = static_cast<uint8_t>(value >> (8 * k));
        }
    };
    // The two tables overlap: each spans 4 KiB, so table1 covers offsets 0x2400-0x33ff and
    // table_top 0x2800-0x37ff. This works because the entries in use stay apart: slot 1 uses
    // 0x2400-0x2417, and slot 1023 uses only 0x37fc. An entry added between 0x2800 and 0x33ff
    // would show up in both slots.
    const uint32_t dir = base + 0x1000, table1 = base + 0x2400, table_top = base + 0x2800;
    // With base 0 the entry is 0x000027ff. The walk must drop the low ten bits to arrive at
    // 0x2400; dropping twelve would give 0x2000, where the image holds zeros.
    put32(dir + 1 * 4, table1 | 0x3FF);
    put32(dir + 1023 * 4, table_top | PG_PRESENT);
    // With base 0 the entries are 0x5007, 0x6007 and 0x7007. Virtual pages and frames both advance
    // by one page with equal permissions, which is what lets map print them as one run.
    for (uint32_t i = 0; i < 3; ++i) {
        put32(table1 + i * 4, (base + 0x5000 + i * 0x1000) | PG_PRESENT | PG_READ | PG_WRITE);
    }
    // With base 0 this entry is 0x000030b5, the value the write-fault case expects in its message.
    // The accessed bit is already set here, unlike in the other entries.
    put32(table1 + 3 * 4,
          (base + 0x3000) | PG_PRESENT | PG_READ | PG_ACCESSED | PG_ATTREN | (2u << PAGEWARDEN_PG_ATTR_SHIFT));
    // With base 0 this is 0x00004023. The attribute is enabled with code 0, so the listing has to
    // show 0 here and not the dash it prints for pages without an attribute.
    put32(table1 + 5 * 4, (base + 0x4000) | PG_PRESENT | PG_WRITE | PG_ATTREN);
    put32(table_top + 1023 * 4, base | PG_PRESENT | PG_READ | PG_WRITE);
    // These two marker bytes are placed by image offset, so they don't depend on base. 0x5123 is
    // what virtual 0x00400123 reaches through page 0 of slot 1, and 0x0fff is what 0xffffffff
    // reaches through slot 1023.
    image.at(0x5123) = 0x5A;
    image.at(0x0FFF) = 0xC3;
    return image;
}

using MapAndWalk = ScratchTest;

TEST_F(MapAndWalk, MapListsMergedRunsWithPermissionsAccessedBitAndAttribute) {
    write("mem.bin", build_image(0));
    const ToolRun run = run_plughost(dir, {"map", "--image", "mem.bin", "--dirbase", "0x1000"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The whole text is compared, so column widths count too. Page 4 leaves no line of its own; it
    // shows only as the jump from 0x00403fff to 0x00405000.
    EXPECT_EQ(run.out,
              "image mem.bin: 32768 bytes from 0x00000000, page directory at 0x00001000\n"
              "virtual                  physical                   pages  perm  accessed  attr\n"
              "0x00400000-0x00402fff    0x00005000-0x00007fff          3  rw    no        -\n"
              "0x00403000-0x00403fff    0x00003000-0x00003fff          1  r-    yes       2\n"
              "0x00405000-0x00405fff    0x00004000-0x00004fff          1  -w    no        0\n"
              "0xfffff000-0xffffffff    0x00000000-0x00000fff          1  rw    no        -\n"
              "4 runs, 6 pages mapped\n");
}

// An image named with control bytes is named escaped: nothing it holds
// reaches the terminal as a control sequence.
TEST_F(MapAndWalk, MapNamesAnImageWithControlBytesEscaped) {
    const std::string name = "mem\x1b[2J\a.bin";
    write(name, build_image(0));
    const ToolRun run = run_plughost(dir, {"map", "--image", name, "--dirbase", "0x1000"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("image mem\\x1b[2J\\x07.bin: 32768 bytes", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find_first_of("\x1b\a"), std::string::npos) << run.out;
}

TEST_F(MapAndWalk, MapReadsAnImageThatStartsAtBase) {
    write("high.bin", build_image(0x00100000));
    // The directory is named by physical address, not by file offset: 0x101000 less the base
    // 0x100000 is offset 0x1000. The base is given in decimal, so both number forms are exercised.
    const ToolRun run = run_plughost(dir, {"map", "--image", "high.bin", "--dirbase", "0x101000", "--base", "1048576"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0x00400000-0x00402fff    0x00105000-0x00107fff          3  rw"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("4 runs, 6 pages mapped\n"), std::string::npos) << run.out;
}

TEST_F(MapAndWalk, MapOfAnEmptyDirectorySaysSo) {
    // 0x2000 bytes is just enough for the directory at 4096 to lie wholly inside the image, so the
    // empty result comes from 1024 zero entries and not from entries out of reach.
    write("zero.bin", std::vector<uint8_t>(0x2000));
    const ToolRun run = run_plughost(dir, {"map", "--image", "zero.bin", "--dirbase", "4096"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("no pages are mapped\n"), std::string::npos) << run.out;
}

TEST_F(MapAndWalk, WalkPrintsTheTraceAndResultAndTheFirstAccessSetsTheAccessedBit) {
    const std::vector<uint8_t> image = build_image(0);
    write("mem.bin", image);
    // The same address is given twice in one run, because the accessed bit can carry over only
    // between walks that share one memory copy.
    const ToolRun run =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "0x00400123", "0x00400123"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Each bus call shows what the bus returned: the entry's bytes, read
    // at +2, +3, +1, +0.
    const std::string walk_reads =
        "  1. read  0x00001006 data=0x00000000 flags=0x00000001 -> 0x00000000\n"
        "  2. read  0x00001007 data=0x00000000 flags=0x00000001 -> 0x00000000\n"
        "  3. read  0x00001005 data=0x00000000 flags=0x00000001 -> 0x00000027\n"
        "  4. read  0x00001004 data=0x00000000 flags=0x00000001 -> 0x000000ff\n"
        "  5. read  0x00002402 data=0x00000000 flags=0x00000001 -> 0x00000000\n"
        "  6. read  0x00002403 data=0x00000000 flags=0x00000001 -> 0x00000000\n"
        "  7. read  0x00002401 data=0x00000000 flags=0x00000001 -> 0x00000050\n";
    // The first walk makes 13 calls: eight entry bytes, four writes that put back 0x00005017 low
    // byte first, then the data read. The second finds the bit set and skips the writes, so its
    // data read is call 9. The directory entry is not written back in either walk.
    EXPECT_EQ(run.out, "read 0x00400123\n" + walk_reads +
                           "  8. read  0x00002400 data=0x00000000 flags=0x00000001 -> 0x00000007\n"
                           "  9. write 0x00002400 data=0x00000017 flags=0x00000000 -> 0x00000000\n"
                           "  10. write 0x00002401 data=0x00000050 flags=0x00000000 -> 0x00000000\n"
                           "  11. write 0x00002402 data=0x00000000 flags=0x00000000 -> 0x00000000\n"
                           "  12. write 0x00002403 data=0x00000000 flags=0x00000000 -> 0x00000000\n"
                           "  13. read  0x00005123 data=0x00000000 flags=0x00000001 -> 0x0000005a\n"
                           "  result 0x0000005a from physical 0x00005123\n"
                           // The second walk sees the accessed bit the first one set.
                           "read 0x00400123\n" +
                           walk_reads +
                           "  8. read  0x00002400 data=0x00000000 flags=0x00000001 -> 0x00000017\n"
                           "  9. read  0x00005123 data=0x00000000 flags=0x00000001 -> 0x0000005a\n"
                           "  result 0x0000005a from physical 0x00005123\n");
    // The walk works on a copy: the file is untouched.
    std::ifstream in(dir / "mem.bin", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, image);
}

TEST_F(MapAndWalk, WalkExplainsEachKindOfFault) {
    write("mem.bin", build_image(0));
    // args are appended after the common options. The layout of fault matters, since the checks
    // below cut it up: "fault at " is 9 characters, the address is the next 10, and the reason
    // starts after the first ": ".
    struct Case {
        std::vector<std::string> args;
        std::string fault;
    };
    // The entry addresses follow from the virtual address: 0x00800000 >> 22 is slot 2, so 0x1000 +
    // 2 * 4 = 0x1008. For 0x00404abc the slot is 1 and the page 4, so 0x2400 + 4 * 4 = 0x2410. The
    // last two cases hit present entries that lack the permission asked for.
    const Case cases[] = {
        {{"0x00800000"}, "fault at 0x00800000: directory entry 2 at 0x00001008 is 0x00000000, not present"},
        {{"0x00404abc"}, "fault at 0x00404abc: page-table entry 4 at 0x00002410 is 0x00000000, not present"},
        {{"--write", "0x41", "0x00403000"},
         "fault at 0x00403000: page-table entry 3 at 0x0000240c is 0x000030b5, which does not allow writes"},
        {{"--read", "0x00405010"},
         "fault at 0x00405010: page-table entry 5 at 0x00002414 is 0x00004023, which does not allow reads"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"walk", "--image", "mem.bin", "--dirbase", "0x1000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = run_plughost(dir, args);
        // A fault is a valid outcome of a walk, so the exit status stays 0. EXPECT rather than
        // ASSERT lets the remaining cases run after a failure.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("  " + c.fault + "\n"), std::string::npos) << c.fault << "\n" << run.out;
        // The fault function got the untranslated address, once.
        EXPECT_NE(run.out.find(". fault " + c.fault.substr(9, 10) + "\n"), std::string::npos) << run.out;

        // The same walk for scripts: the fault and its reason in the JSON.
        std::vector<std::string> json_args{"walk", "--json", "--image", "mem.bin", "--dirbase", "0x1000"};
        json_args.insert(json_args.end(), c.args.begin(), c.args.end());
        const ToolRun json = run_plughost(dir, json_args);
        EXPECT_EQ(json.status, 0) << json.err;
        const std::string reason = c.fault.substr(c.fault.find(": ") + 2);
        EXPECT_NE(json.out.find("\"fault\": true, \"reason\": \"" + reason + "\"}"), std::string::npos) << json.out;
    }
}

TEST_F(MapAndWalk, WalkOfTheTopAddressAndAWrite) {
    write("mem.bin", build_image(0));
    // 4294967295 is 0xffffffff: directory index 1023, table index 1023, offset 0xfff. It checks
    // that the largest value of each part is handled without wrapping.
    const ToolRun top = run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "4294967295"});
    ASSERT_EQ(top.status, 0) << top.err;
    // The entry is at 0x1000 + 1023 * 4 = 0x1ffc, and its byte at +2 is read first, hence 0x1ffe.
    EXPECT_NE(top.out.find("read  0x00001ffe"), std::string::npos) << top.out;  // directory entry 1023
    EXPECT_NE(top.out.find("read  0x000037fc"), std::string::npos) << top.out;  // table entry 1023
    EXPECT_NE(top.out.find("result 0x000000c3 from physical 0x00000fff\n"), std::string::npos) << top.out;

    // The data is wider than a byte on purpose: 0x1ab has to reach the bus whole. Page 5 allows
    // writes but not reads, so this also shows that a write doesn't need read permission.
    const ToolRun write_run =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "--write", "0x1ab", "0x00405010"});
    ASSERT_EQ(write_run.status, 0) << write_run.err;
    EXPECT_NE(write_run.out.find("write 0x00405010 data 0x000001ab\n"), std::string::npos) << write_run.out;
    // Attribute 0 is enabled: the final flags carry the mark and code 0.
    EXPECT_NE(write_run.out.find("write 0x00004010 data=0x000001ab flags=0x80000000 -> 0x00000000\n"),
              std::string::npos)
        << write_run.out;
}

// Unlike the lambda in build_image, this takes an offset into the image, not a physical address.
// With an image that doesn't start at 0 the caller must subtract the base first.
void put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k) {
        image.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
    }
}

TEST_F(MapAndWalk, MapGoesOnPastATableOutsideTheImageAndMarksFramesOutsideIt) {
    std::vector<uint8_t> image = build_image(0);
    // Slot 0's table would be at 0x00100000, far past the 32 KiB image;
    // slot 1 still lists.  Slot 2 maps a frame outside the image.
    put32(image, 0x1000, 0x00100000 | PG_PRESENT);
    // The table for slot 2 starts at 0x3800, just past slot 1023's entry at 0x37fc, so it disturbs
    // none of the entries build_image wrote.
    put32(image, 0x1000 + 2 * 4, 0x3800 | PG_PRESENT);
    put32(image, 0x3800, 0x00200000 | PG_PRESENT | PG_READ);
    write("mem.bin", image);
    const ToolRun run = run_plughost(dir, {"map", "--image", "mem.bin", "--dirbase", "0x1000"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The 1024 pages of slot 0 are counted apart from the totals: 5 runs and 7 pages are the usual
    // 4 and 6 plus the single page of slot 2.
    EXPECT_EQ(run.out,
              "image mem.bin: 32768 bytes from 0x00000000, page directory at 0x00001000\n"
              "virtual                  physical                   pages  perm  accessed  attr\n"
              "0x00000000-0x003fffff    -                           1024  table entries 0x00100000-0x00100fff "
              "outside the image\n"
              "0x00400000-0x00402fff    0x00005000-0x00007fff          3  rw    no        -\n"
              "0x00403000-0x00403fff    0x00003000-0x00003fff          1  r-    yes       2\n"
              "0x00405000-0x00405fff    0x00004000-0x00004fff          1  -w    no        0\n"
              "0x00800000-0x00800fff    0x00200000-0x00200fff          1  r-    no        -  frames outside the image\n"
              "0xfffff000-0xffffffff    0x00000000-0x00000fff          1  rw    no        -\n"
              "5 runs, 7 pages mapped; 1024 pages of present slots not known (table entries outside the image)\n");
}

TEST_F(MapAndWalk, WalkSaysWhichEntryLiesOutsideTheImage) {
    std::vector<uint8_t> image = build_image(0);
    // Slot 0's table would be at 0x00100000, past the 32 KiB image.
    put32(image, 0x1000, 0x00100000 | PG_PRESENT);
    write("mem.bin", image);
    struct Case {
        const char* dirbase;
        const char* address;
        std::string fault;
    };
    // In the first case the bytes at +2 and +3 fall at 0x8000 and 0x8001, just past the end. In
    // the second the directory entry is readable, and the table entry at 0x00100000 + 1 * 4 is
    // what lies outside.
    const Case cases[] = {
        // Entry 0 at 0x7ffe: its first two bytes are in the image, the rest not.
        {"0x7ffe", "0x00000010", "directory entry 0 at 0x00007ffe lies outside the image (the bus answered 0)"},
        {"0x1000", "0x00001010", "page-table entry 1 at 0x00100004 lies outside the image (the bus answered 0)"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", c.dirbase, c.address});
        ASSERT_EQ(run.status, 0) << run.err;
        // The address is matched as the text that was passed in, so the cases must spell it with
        // eight lowercase hex digits, as the tool prints it.
        EXPECT_NE(run.out.find("  fault at " + std::string(c.address) + ": " + c.fault + "\n"), std::string::npos)
            << c.fault << "\n"
            << run.out;
    }
}

TEST_F(MapAndWalk, MapSplitsRunsAtFrameGapsAttributesAndTheTopOfMemory) {
    // An image from 0x1000, so that neither frame 0xfffff000 nor frame 0
    // is in it and only the wrap could join them.
    std::vector<uint8_t> image(0x3000);
    const uint32_t base = 0x1000, table = 0x2000;
    put32(image, 0x1000 - base, table | PG_PRESENT);
    const uint32_t rw = PG_PRESENT | PG_READ | PG_WRITE;
    // The rows become consecutive virtual pages from 0, so only the frame or the attribute can
    // break a run. Eight rows give seven runs, because the last two join.
    const uint32_t frames[][2] = {
        {0xFFFFF000, rw},
        {0x00000000, rw},  // across 2^32
        {0x00010000, rw},
        {0x00012000, rw},  // a gap between frames
        {0x00020000, rw | PG_ATTREN},
        {0x00021000, rw | PG_ATTREN | (1u << PAGEWARDEN_PG_ATTR_SHIFT)},  // attribute codes
        {0x00030000, rw | PG_ATTR},
        {0x00031000, rw},  // codes that are not enabled do not count
    };
    for (uint32_t i = 0; i < std::size(frames); ++i) {
        // The table is at physical 0x2000, which is offset 0x1000 in an image that starts at
        // 0x1000.
        put32(image, table - base + i * 4, frames[i][0] | frames[i][1]);
    }
    write("mem.bin", image);
    const ToolRun run =
        run_plughost(dir, {"map", "--image", "mem.bin", "--dirbase", "0x1000", "--base", "0x1000", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Permissions, accessed and frames_outside_image are fixed because they are the same for each
    // run here. attr is pasted in as JSON text, so null comes out unquoted. The last address
    // relies on 32-bit wrap: 0xfffff000 + 4096 is 0, and less 1 that is 0xffffffff.
    const auto run_json = [](uint32_t virt, uint32_t pages, uint32_t phys, const char* attr) {
        return "{\"virtual_first\": " + std::to_string(virt) +
               ", \"virtual_last\": " + std::to_string(virt + pages * 4096 - 1) +
               ", \"pages\": " + std::to_string(pages) + ", \"physical_first\": " + std::to_string(phys) +
               ", \"physical_last\": " + std::to_string(phys + pages * 4096 - 1) +
               ", \"read\": true, \"write\": true, \"accessed\": false, "
               "\"attribute\": " +
               attr + ", \"frames_outside_image\": true}";
    };
    EXPECT_EQ(run.out, "[\n " + run_json(0x0000, 1, 0xFFFFF000, "null") + ",\n " + run_json(0x1000, 1, 0, "null") +
                           ",\n " + run_json(0x2000, 1, 0x10000, "null") + ",\n " +
                           run_json(0x3000, 1, 0x12000, "null") + ",\n " + run_json(0x4000, 1, 0x20000, "0") + ",\n " +
                           run_json(0x5000, 1, 0x21000, "1") + ",\n " + run_json(0x6000, 2, 0x30000, "null") + "\n]\n");
}

TEST_F(MapAndWalk, WalkGoesOnPastAFrameOutsideTheImage) {
    std::vector<uint8_t> image = build_image(0);
    // Page 6 is unused by build_image. Its accessed bit is set beforehand so that no write-back
    // happens, which makes the data read call 9.
    put32(image, 0x2400 + 6 * 4, 0x00100000 | PG_PRESENT | PG_READ | PG_ACCESSED);
    write("mem.bin", image);
    const ToolRun run =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "0x00406010", "0x00400123"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The next walk's heading is part of the match, to show that the run carries on after the bus
    // answered 0 for a missing frame.
    EXPECT_NE(run.out.find("  9. read  0x00100010 data=0x00000000 flags=0x00000001 -> 0x00000000 (outside the image)\n"
                           "  result 0x00000000 from physical 0x00100010 (outside the image)\n"
                           "read 0x00400123\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  result 0x0000005a from physical 0x00005123\n"), std::string::npos) << run.out;
}

TEST_F(MapAndWalk, WalkTakesTheCallersFlagsSavesTheImageAndPrintsJson) {
    const std::vector<uint8_t> image = build_image(0);
    write("mem.bin", image);
    // Page 0 of slot 1 has no attribute: the caller's bits reach the bus.
    const ToolRun run = run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "--flags", "0x00f00001",
                                           "--save", "after.bin", "--json", "0x00400123"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string calls;
    const uint32_t reads[][2] = {{0x1006, 0}, {0x1007, 0}, {0x1005, 0x27}, {0x1004, 0xff},
                                 {0x2402, 0}, {0x2403, 0}, {0x2401, 0x50}, {0x2400, 0x07}};
    // The reads of the entries carry flags 1, not the caller's 0x00f00001. The caller's flags are
    // expected only on the final access.
    for (const auto& r : reads) {
        calls += "{\"call\": \"read\", \"address\": " + std::to_string(r[0]) +
                 ", \"data\": 0, \"flags\": 1, \"returned\": " + std::to_string(r[1]) + ", \"outside_image\": false}, ";
    }
    // These are the bytes of 0x00005017, low byte first: the entry 0x00005007 with the accessed
    // bit added.
    const uint32_t written[] = {0x17, 0x50, 0, 0};
    for (uint32_t k = 0; k < 4; ++k) {
        calls += "{\"call\": \"write\", \"address\": " + std::to_string(0x2400 + k) +
                 ", \"data\": " + std::to_string(written[k]) +
                 ", \"flags\": 0, \"returned\": 0, \"outside_image\": false}, ";
    }
    calls += "{\"call\": \"read\", \"address\": " + std::to_string(0x5123) +
             ", \"data\": 0, \"flags\": " + std::to_string(0x00F00001) +
             ", \"returned\": 90, \"outside_image\": false}";
    EXPECT_EQ(run.out, "[\n {\"address\": " + std::to_string(0x00400123) +
                           ", \"access\": \"read\", \"data\": 0, "
                           "\"flags\": " +
                           std::to_string(0x00F00001) + ", \"calls\": [" + calls +
                           "], \"fault\": false, \"result\": 90, \"physical\": " + std::to_string(0x5123) + "}\n]\n");
    // The saved image differs from the file by the accessed bit alone.
    std::vector<uint8_t> expected = image;
    // The accessed bit lies in the entry's low byte, so changing offset 0x2400 alone is enough:
    // 0x07 becomes 0x17.
    expected[0x2400] |= PG_ACCESSED;
    const std::string saved = slurp(dir / "after.bin");
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), expected);

    // With an attribute the caller's other bits are replaced; bit 1 is refused.
    const ToolRun attr =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "--flags", "0x00f00001", "0x00403000"});
    // Page 3 has attribute 2. Of the caller's 0x00f00001 only bit 0 is still there; the rest is
    // the mark 0x80000000 and the code as 0x02000000.
    EXPECT_NE(attr.out.find("read  0x00003000 data=0x00000000 flags=0x82000001"), std::string::npos) << attr.out;
    const ToolRun ctrl =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "--flags", "3", "0x00403000"});
    // Refused flags end the run with status 2 and a message on the error stream, unlike a fault,
    // which exits with 0.
    EXPECT_EQ(ctrl.status, 2);
    EXPECT_NE(ctrl.err.find("plughost walk: --flags 0x00000003 sets bit 1"), std::string::npos) << ctrl.err;
}

// A directory that runs past the image's end: the slots whose entries are
// not in it are listed as such, where their entries would lie, and counted,
// never silently left out.
TEST_F(MapAndWalk, MapNamesTheDirectorySlotsPastTheImagesEnd) {
    std::vector<uint8_t> image = build_image(0);
    // Slots 0-255 of a directory at 0x7c00 are the image's last KiB; slot 1
    // maps the table at 0x2400.  Slots 256-1023 would lie at 0x8000-0x8bff.
    put32(image, 0x7c00 + 1 * 4, 0x2400 | 0x3FF);
    write("mem.bin", image);
    const ToolRun run = run_plughost(dir, {"map", "--image", "mem.bin", "--dirbase", "0x7c00"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "image mem.bin: 32768 bytes from 0x00000000, page directory at 0x00007c00\n"
              "virtual                  physical                   pages  perm  accessed  attr\n"
              "0x00400000-0x00402fff    0x00005000-0x00007fff          3  rw    no        -\n"
              "0x00403000-0x00403fff    0x00003000-0x00003fff          1  r-    yes       2\n"
              "0x00405000-0x00405fff    0x00004000-0x00004fff          1  -w    no        0\n"
              "0x40000000-0xffffffff    -                         786432  directory entries 0x00008000-0x00008bff "
              "past the image's end\n"
              "3 runs, 5 pages mapped; 768 directory slots not known (entries outside the image)\n");
    const ToolRun json = run_plughost(dir, {"map", "--image", "mem.bin", "--dirbase", "0x7c00", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("{\"virtual_first\": " + std::to_string(0x40000000u) +
                            ", \"virtual_last\": 4294967295, \"pages\": 786432, \"directory_outside_image\": true, "
                            "\"entries_first\": " +
                            std::to_string(0x8000) + ", \"entries_last\": " + std::to_string(0x8bff) + "}\n]\n"),
              std::string::npos)
        << json.out;
}

// An MMU that calls the bus a million times in one access: the trace keeps
// its first 4096 calls and says how many more there were, and the walk's
// result is still the MMU's.
TEST_F(MapAndWalk, WalkBoundsTheTraceOfAnMmuThatCallsWithoutEnd) {
    write("mem.bin", build_image(0));
    std::filesystem::create_directory(dir / "plugins");
    std::filesystem::copy_file(std::string(HOSTILE_DIR) + "/plughost_hostile_bus_flood.so",
                               dir / "plugins" / "libpagewarden.so");
    const std::vector<std::string> walk{"--plugins", "plugins",   "walk",   "--image",
                                        "mem.bin",   "--dirbase", "0x1000", "0x00400123"};
    const ToolRun run = run_plughost(dir, walk);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string last =
        "  4096. read  0x00400123 data=0x00000000 flags=0x00000001 -> 0x00000000 (outside the image)\n";
    const size_t at = run.out.find(last);
    ASSERT_NE(at, std::string::npos) << run.out.substr(0, 400);
    EXPECT_EQ(run.out.substr(at + last.size()),
              "  ... the trace stops after 4096 calls; the MMU made 995904 more\n"
              "  result 0x0000005a from physical 0x00005123\n");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 4096 + 2);

    std::vector<std::string> with_json = walk;
    with_json.insert(with_json.end() - 1, "--json");
    const ToolRun json = run_plughost(dir, with_json);
    ASSERT_EQ(json.status, 0) << json.err;
    size_t calls = 0;
    for (size_t i = json.out.find("{\"call\": "); i != std::string::npos; i = json.out.find("{\"call\": ", i + 1)) {
        ++calls;
    }
    EXPECT_EQ(calls, 4096u);
    EXPECT_NE(json.out.find("], \"calls_left_out\": 995904, \"fault\": false, \"result\": 90, "), std::string::npos)
        << json.out.substr(json.out.size() - 300);
}

}  // namespace
}  // namespace plughost::test
