// plughost map and walk over a memory image the test builds: the listing
// merges contiguous pages and shows what each entry says; the walk prints
// the plug-in's bus trace, its result or the fault and why, and leaves the
// file as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "pagewarden.h"
#include "run_tool.h"
#include "test_files.h"

namespace plughost_test {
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
    std::vector<uint8_t> image(0x8000);
    const auto put32 = [&](uint32_t phys, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k) {
            image.at(phys - base + k) = static_cast<uint8_t>(value >> (8 * k));
        }
    };
    const uint32_t dir = base + 0x1000, table1 = base + 0x2400, table_top = base + 0x2800;
    put32(dir + 1 * 4, table1 | 0x3FF);
    put32(dir + 1023 * 4, table_top | PG_PRESENT);
    for (uint32_t i = 0; i < 3; ++i) {
        put32(table1 + i * 4, (base + 0x5000 + i * 0x1000) | PG_PRESENT | PG_READ | PG_WRITE);
    }
    put32(table1 + 3 * 4, (base + 0x3000) | PG_PRESENT | PG_READ | PG_ACCESSED | PG_ATTREN | (2u << PAGEWARDEN_PG_ATTR_SHIFT));
    put32(table1 + 5 * 4, (base + 0x4000) | PG_PRESENT | PG_WRITE | PG_ATTREN);
    put32(table_top + 1023 * 4, base | PG_PRESENT | PG_READ | PG_WRITE);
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
    EXPECT_EQ(run.out,
              "image mem.bin: 32768 bytes from 0x00000000, page directory at 0x00001000\n"
              "virtual                  physical                   pages  perm  accessed  attr\n"
              "0x00400000-0x00402fff    0x00005000-0x00007fff          3  rw    no        -\n"
              "0x00403000-0x00403fff    0x00003000-0x00003fff          1  r-    yes       2\n"
              "0x00405000-0x00405fff    0x00004000-0x00004fff          1  -w    no        0\n"
              "0xfffff000-0xffffffff    0x00000000-0x00000fff          1  rw    no        -\n"
              "4 runs, 6 pages mapped\n");
}

TEST_F(MapAndWalk, MapReadsAnImageThatStartsAtBase) {
    write("high.bin", build_image(0x00100000));
    const ToolRun run =
        run_plughost(dir, {"map", "--image", "high.bin", "--dirbase", "0x101000", "--base", "1048576"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0x00400000-0x00402fff    0x00105000-0x00107fff          3  rw"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("4 runs, 6 pages mapped\n"), std::string::npos) << run.out;
}

TEST_F(MapAndWalk, MapOfAnEmptyDirectorySaysSo) {
    write("zero.bin", std::vector<uint8_t>(0x2000));
    const ToolRun run = run_plughost(dir, {"map", "--image", "zero.bin", "--dirbase", "4096"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("no pages are mapped\n"), std::string::npos) << run.out;
}

TEST_F(MapAndWalk, WalkPrintsTheTraceAndResultAndTheFirstAccessSetsTheAccessedBit) {
    const std::vector<uint8_t> image = build_image(0);
    write("mem.bin", image);
    const ToolRun run =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "0x00400123", "0x00400123"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string walk_reads =
        "  1. read  0x00001006 data=0x00000000 flags=0x00000001\n"
        "  2. read  0x00001007 data=0x00000000 flags=0x00000001\n"
        "  3. read  0x00001005 data=0x00000000 flags=0x00000001\n"
        "  4. read  0x00001004 data=0x00000000 flags=0x00000001\n"
        "  5. read  0x00002402 data=0x00000000 flags=0x00000001\n"
        "  6. read  0x00002403 data=0x00000000 flags=0x00000001\n"
        "  7. read  0x00002401 data=0x00000000 flags=0x00000001\n"
        "  8. read  0x00002400 data=0x00000000 flags=0x00000001\n";
    EXPECT_EQ(run.out,
              "read 0x00400123\n" + walk_reads +
                  "  9. write 0x00002400 data=0x00000017 flags=0x00000000\n"
                  "  10. write 0x00002401 data=0x00000050 flags=0x00000000\n"
                  "  11. write 0x00002402 data=0x00000000 flags=0x00000000\n"
                  "  12. write 0x00002403 data=0x00000000 flags=0x00000000\n"
                  "  13. read  0x00005123 data=0x00000000 flags=0x00000001\n"
                  "  result 0x0000005a from physical 0x00005123\n"
                  // The second walk sees the accessed bit the first one set.
                  "read 0x00400123\n" +
                  walk_reads +
                  "  9. read  0x00005123 data=0x00000000 flags=0x00000001\n"
                  "  result 0x0000005a from physical 0x00005123\n");
    // The walk works on a copy: the file is untouched.
    std::ifstream in(dir / "mem.bin", std::ios::binary);
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, image);
}

TEST_F(MapAndWalk, WalkExplainsEachKindOfFault) {
    write("mem.bin", build_image(0));
    struct Case {
        std::vector<std::string> args;
        std::string fault;
    };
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
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("  " + c.fault + "\n"), std::string::npos) << c.fault << "\n" << run.out;
        // The fault function got the untranslated address, once.
        EXPECT_NE(run.out.find(". fault " + c.fault.substr(9, 10) + "\n"), std::string::npos) << run.out;
    }
}

TEST_F(MapAndWalk, WalkOfTheTopAddressAndAWrite) {
    write("mem.bin", build_image(0));
    const ToolRun top = run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "4294967295"});
    ASSERT_EQ(top.status, 0) << top.err;
    EXPECT_NE(top.out.find("read  0x00001ffe"), std::string::npos) << top.out;  // directory entry 1023
    EXPECT_NE(top.out.find("read  0x000037fc"), std::string::npos) << top.out;  // table entry 1023
    EXPECT_NE(top.out.find("result 0x000000c3 from physical 0x00000fff\n"), std::string::npos) << top.out;

    const ToolRun write_run =
        run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0x1000", "--write", "0x1ab", "0x00405010"});
    ASSERT_EQ(write_run.status, 0) << write_run.err;
    EXPECT_NE(write_run.out.find("write 0x00405010 data 0x000001ab\n"), std::string::npos) << write_run.out;
    // Attribute 0 is enabled: the final flags carry the mark and code 0.
    EXPECT_NE(write_run.out.find("write 0x00004010 data=0x000001ab flags=0x80000000\n"), std::string::npos)
        << write_run.out;
}

}  // namespace
}  // namespace plughost_test
