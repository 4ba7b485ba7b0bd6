// plughost demo: its summary adds up (bus traffic follows from the accesses
// as the MMU's walk dictates), every fault kind is reported with its
// address, and the picture holds the screen it printed, glyph for glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "tools/common/font/builtin_font.h"

#include "run_tool.h"
#include "test_files.h"
#include "tools/common/readers/psf_font.h"

namespace plughost::test {
namespace {

using Demo = ScratchTest;

unsigned long number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    const std::regex re(pattern);
    if (!std::regex_search(text, m, re)) {
        ADD_FAILURE() << "no match for " << pattern << " in:\n" << text;
        return 0;
    }
    return std::stoul(m[1]);
}

std::vector<std::string> screen_rows(const std::string& out) {
    std::vector<std::string> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() == 44 && line.rfind("  |", 0) == 0 && line.back() == '|') {
            rows.push_back(line.substr(3, 40));
        }
    }
    return rows;
}

// Checks the summary's arithmetic and returns the screen it printed.
std::vector<std::string> expect_consistent_summary(const ToolRun& run) {
    const std::string& out = run.out;
    EXPECT_NE(out.find("faults: 4\n"), std::string::npos) << out;
    for (const char* line : {"unmapped directory slot     read  0x00800123 -> fault function got 0x00800123",
                             "unmapped page               read  0x00050000 -> fault function got 0x00050000",
                             "write to a read-only page   write 0x00020010 -> fault function got 0x00020010",
                             "read from a write-only page read  0x00030020 -> fault function got 0x00030020"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    const auto reads = number(out, R"(translated \(([0-9]+) reads)");
    const auto writes = number(out, R"(reads, ([0-9]+) writes\), 4 faulted)");
    const auto bus_reads = number(out, R"(\nbus: ([0-9]+) reads)");
    const auto bus_writes = number(out, R"(\nbus: [0-9]+ reads, ([0-9]+) writes)");
    const auto accessed = number(out, R"(accessed bits set: ([0-9]+) of 6 pages)");
    EXPECT_EQ(accessed, 5u) << out;
    EXPECT_NE(out.find("(never touched: guard)"), std::string::npos) << out;
    // Of the four faults three are reads; one missed in the directory (four
    // bus reads), three in the table (eight each).  Every access that got
    // through read two entries and made one final access; the first access
    // of each touched page wrote its entry back in four bytes.
    const unsigned long ok_reads = reads - 3, ok_writes = writes - 1;
    EXPECT_EQ(bus_reads, 8 * (ok_reads + ok_writes) + ok_reads + 4 + 3 * 8) << out;
    EXPECT_EQ(bus_writes, 4 * accessed + ok_writes) << out;
    // 560 screen bytes were copied and read back, 17 ROM bytes read.
    EXPECT_EQ(reads, 560u + 560u + 17u + 3u) << out;
    EXPECT_EQ(writes, 560u + 1u + 1u) << out;

    const std::vector<std::string> rows = screen_rows(out);
    EXPECT_EQ(rows.size(), 14u) << out;
    size_t ink = 0;
    for (const std::string& row : rows) {
        for (char ch : row) {
            ink += ch != ' ';
        }
    }
    const auto glyphs = number(out, R"(glyphs painted: ([0-9]+))");
    EXPECT_GE(glyphs, ink);
    EXPECT_LE(glyphs, 560u);
    std::string screen;
    for (const std::string& row : rows) {
        screen += row + "\n";
    }
    EXPECT_NE(screen.find("ROM says: eZ80 demo ROM 1.0"), std::string::npos) << screen;
    for (const char* address : {"0x00800123", "0x00050000", "0x00020010", "0x00030020"}) {
        EXPECT_NE(screen.find(address), std::string::npos) << address << "\n" << screen;
    }
    return rows;
}

// Each cell of the picture (inside a one-cell margin) holds the glyph of
// its screen character; every other pixel is the background.
template <typename GlyphOf>
void expect_picture(const Picture& picture, const std::vector<std::string>& rows, GlyphOf glyph_of) {
    ASSERT_EQ(picture.width, 42u * 8);
    ASSERT_EQ(picture.height, 16u * 8);
    const uint32_t bg = picture.at(0, 0);
    static const uint8_t blank[8] = {};
    for (uint32_t r = 0; r < 16; ++r) {
        for (uint32_t c = 0; c < 42; ++c) {
            const bool inside = r >= 1 && r <= rows.size() && c >= 1 && c <= 40;
            const char ch = inside ? rows[r - 1][c - 1] : ' ';
            const uint8_t* glyph = ch == ' ' ? blank : glyph_of(ch);
            EXPECT_EQ(compare_cell(picture, 8 * c, 8 * r, glyph, std::nullopt, bg), "")
                << "cell row " << r << ", column " << c << " ('" << ch << "')";
        }
    }
}

TEST_F(Demo, SummaryAddsUpAndThePictureShowsTheScreenInTheTestsFont) {
    const TestFont font = unicode_test_font();
    write("font.psf.gz", gzip(psf2(font)));
    const ToolRun run = run_plughost(dir, {"demo", "--font", "font.psf.gz", "-o", "demo.png"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> rows = expect_consistent_summary(run);
    EXPECT_NE(run.out.find("picture: " + (dir / "demo.png").string() + " (336x128)"), std::string::npos) << run.out;
    expect_picture(read_png(dir / "demo.png"), rows,
                   [&](char ch) { return &font.glyphs[expected_glyph(font, static_cast<unsigned char>(ch)) * 8]; });
    EXPECT_EQ(files(), (std::vector<std::string>{"demo.png", "font.psf.gz"}));
}

TEST_F(Demo, WithTheBuiltInFontByDefault) {
    const readers::Font& font = plughost::builtin_font();
    const ToolRun run = run_plughost(dir, {"demo"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("font:          the built-in font"), std::string::npos) << run.out;
    const std::vector<std::string> rows = expect_consistent_summary(run);
    expect_picture(read_png(dir / "plughost-demo.png"), rows, [&](char ch) {
        return &font.glyphs[font.glyph_or_replacement(static_cast<unsigned char>(ch)) * 8];
    });
}

TEST_F(Demo, ScaledToStandardOutputWithTheSummaryOnStandardError) {
    const ToolRun run = run_plughost(dir, {"demo", "--scale", "2", "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("picture: standard output (672x256)"), std::string::npos) << run.err;
    write("out.png", run.out);
    const Picture picture = read_png(dir / "out.png");
    EXPECT_EQ(picture.width, 672u);
    EXPECT_EQ(picture.height, 256u);
}

// What a shell prints for a command line, run in folder with the built
// plughost first on the PATH.
// The pages the demo lists ("  ram  0x00000000 -> 0x00008000  rw ..."), as
// "virtual physical perm", and its page directory and tables.
struct DemoMachine {
    std::vector<std::string> pages;
    std::vector<unsigned long> tables;  // the directory first
};

DemoMachine listed_machine(const std::string& out) {
    DemoMachine m;
    std::smatch found;
    if (std::regex_search(out, found,
                          std::regex("machine: page directory at (0x[0-9a-f]{8}), tables at "
                                     "(0x[0-9a-f]{8}) and (0x[0-9a-f]{8})\n"))) {
        for (size_t i = 1; i <= 3; ++i) {
            m.tables.push_back(std::stoul(found[i], nullptr, 16));
        }
    }
    const std::regex page("\n  [a-z-]+ +(0x[0-9a-f]{8}) -> (0x[0-9a-f]{8})  ([r-][w-])  ");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), page); it != std::sregex_iterator(); ++it) {
        m.pages.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    }
    return m;
}

// map's runs ("0x00000000-0x00000fff    0x00008000-0x00008fff   1  rw ..."),
// one page each, the same way.
std::vector<std::string> mapped_runs(const std::string& out) {
    std::vector<std::string> runs;
    const std::regex run("\n(0x[0-9a-f]{8})-0x[0-9a-f]{8} +(0x[0-9a-f]{8})-0x[0-9a-f]{8} +1  ([r-][w-]) ");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), run); it != std::sregex_iterator(); ++it) {
        runs.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    }
    return runs;
}

// --save-image writes the machine's memory and prints the map and walk
// command lines for it, and those lines, given to a shell as they stand
// (the program as it was started, a file name with a space in it, the
// --plugins folder of the run), show exactly the demo's pages and explain
// its faults.
TEST_F(Demo, SavedImageAndTheCommandsItPrintsWorkTogether) {
    const ToolRun run =
        run_plughost(dir, {"--plugins", PLUGIN_DIR, "demo", "--save-image", "my memory.bin", "-o", "demo.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "my memory.bin"), 0x10000u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex("\n  ([^\n]*plughost map [^\n]*)\n  ([^\n]*plughost [^\n]*walk [^\n]*)\n$")))
        << run.out;
    const std::string map_line = m[1], walk_line = m[2];
    EXPECT_EQ(map_line.rfind(PLUGHOST_PATH, 0), 0u) << map_line;
    EXPECT_NE(walk_line.find(std::string("--plugins ") + PLUGIN_DIR), std::string::npos) << walk_line;

    const ToolRun map = run_tool_in_shell(dir, map_line);
    ASSERT_EQ(map.status, 0) << map_line << "\n" << map.err;
    // map reads back exactly the pages the demo set up, screen alias
    // included, all inside the image.
    const DemoMachine machine = listed_machine(run.out);
    ASSERT_EQ(machine.pages.size(), 6u) << run.out;
    std::vector<std::string> listed = machine.pages, runs = mapped_runs(map.out);
    std::sort(listed.begin(), listed.end());
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, listed) << map.out;
    EXPECT_NE(map.out.find("\n" + std::to_string(listed.size()) + " runs, "), std::string::npos) << map.out;
    EXPECT_EQ(map.out.find("outside"), std::string::npos) << map.out;

    const ToolRun walk = run_tool_in_shell(dir, walk_line);
    ASSERT_EQ(walk.status, 0) << walk_line << "\n" << walk.err;
    // The ROM banner's first byte, the title's first byte through the alias
    // (the run copied the screen there), and two faults with their reasons.
    EXPECT_NE(walk.out.find("result 0x00000065 from physical 0x0000c000"), std::string::npos) << walk.out;
    EXPECT_NE(walk.out.find("result 0x00000070 from physical 0x0000b000"), std::string::npos) << walk.out;
    EXPECT_NE(walk.out.find("fault at 0x00030020: page-table entry 48 at 0x000020c0"), std::string::npos) << walk.out;
    EXPECT_NE(walk.out.find("fault at 0x00800123: directory entry 2 at 0x00001008 is 0x00000000, not present"),
              std::string::npos)
        << walk.out;
    EXPECT_EQ(files(), (std::vector<std::string>{"demo.png", "my memory.bin"}));
}

// File names with control bytes are printed escaped, and the command
// lines quote them as $'...' with each such byte as \xHH: nothing reaches
// the terminal raw, and the line, given to bash, still reads the image.
TEST_F(Demo, NamesWithControlBytesArePrintedEscapedAndTheCommandsStillWork) {
    const std::string image = "mem\x1b[2J\a'\\.bin", picture = "pic\x1b]0;t\a.png";
    const ToolRun run = run_plughost(dir, {"--plugins", PLUGIN_DIR, "demo", "--save-image", image, "-o", picture});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find_first_of("\x1b\a"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("memory image: mem\\x1b[2J\\x07'\\\\.bin ("), std::string::npos) << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex("\n  ([^\n]*plughost map [^\n]*)\n"))) << run.out;
    const std::string map_line = m[1];
    EXPECT_NE(map_line.find("--image $'mem\\x1b[2J\\x07\\x27\\x5c.bin'"), std::string::npos) << map_line;
    const ToolRun map = run_tool_in_bash(dir, map_line);
    EXPECT_EQ(map.status, 0) << map_line << "\n" << map.err;
    EXPECT_NE(map.out.find(" runs, "), std::string::npos) << map.out;
}

// The directory and the two tables (4 KiB each: 1024 four-byte entries) lie
// apart from one another and from every page's frame, so that no entry of
// one is also an entry of another or a byte of a page.
TEST_F(Demo, TablesOverlapNothing) {
    const ToolRun run = run_plughost(dir, {"--plugins", PLUGIN_DIR, "demo", "-o", "demo.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const DemoMachine machine = listed_machine(run.out);
    ASSERT_EQ(machine.tables.size(), 3u) << run.out;
    std::vector<std::pair<unsigned long, std::string>> regions;
    const char* names[] = {"directory", "table", "table"};
    for (size_t i = 0; i < machine.tables.size(); ++i) {
        regions.emplace_back(machine.tables[i], names[i]);
    }
    std::set<unsigned long> frames;
    for (const std::string& page : machine.pages) {
        frames.insert(std::stoul(page.substr(11, 10), nullptr, 16));  // one frame may back two pages (the alias)
    }
    for (const unsigned long frame : frames) {
        regions.emplace_back(frame, "frame");
    }
    std::sort(regions.begin(), regions.end());
    for (size_t i = 1; i < regions.size(); ++i) {
        EXPECT_GE(regions[i].first, regions[i - 1].first + 0x1000)
            << regions[i - 1].second << " at " << std::hex << regions[i - 1].first << " overlaps " << regions[i].second
            << " at " << regions[i].first << "\n"
            << run.out;
    }
}

TEST_F(Demo, WithTheInstalledConsoleFont) {
    if (!std::filesystem::exists(DEFAULT_FONT)) {
        GTEST_SKIP() << "the console font " << DEFAULT_FONT << " is not installed (console-setup-linux)";
    }
    const readers::Font font = readers::read_font_file(DEFAULT_FONT);
    const ToolRun run = run_plughost(dir, {"demo", "--font", DEFAULT_FONT});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("font:          ") + DEFAULT_FONT), std::string::npos) << run.out;
    const std::vector<std::string> rows = expect_consistent_summary(run);
    expect_picture(read_png(dir / "plughost-demo.png"), rows, [&](char ch) {
        return &font.glyphs[font.glyph_or_replacement(static_cast<unsigned char>(ch)) * 8];
    });
}

}  // namespace
}  // namespace plughost::test
