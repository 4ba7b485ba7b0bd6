// plughost-run as a person runs it: the example programs flat and through
// the MMU, broken MMUs caught by --compare, each fault case's report and
// the memory it leaves, and its errors.
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

using plughost_run::test::slurp;
using plughost_run::test::Stream;
using plughost_run::test::ToolRun;

// Call this only while a test is running: GoogleTest's current_test_info() is null otherwise. A
// parameterised test's name holds a slash, as in "CompareNamesTheFirstDifference/late", which
// makes nested directories, hence create_directories. The suite's name is not part of the path, so
// equal test names in two suites would share a directory.
fs::path workdir() {
    const fs::path dir = fs::path(TEST_WORKDIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

// Runs plughost-run with args, the streams as out and err say.
ToolRun run_io(const std::vector<std::string>& args, const Stream& out, const Stream& err) {
    return plughost_run::test::run_plughost_run(args, workdir() / "std", out, err);
}

// Runs plughost-run with args, standard output and error into files.
ToolRun run(const std::vector<std::string>& args) { return run_io(args, {}, {}); }

std::string program(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name + ".ihx"; }

// A value of the flat JSON that plughost-run prints: the text after
// "key": , up to the next comma or closing bracket at its own depth; from
// the first occurrence after anchor, when one is given.
std::string json_field(const std::string& json, const std::string& key, const std::string& anchor = {}) {
    // The anchor only moves the start of the search and sets no end: a key that the anchored
    // object lacks can still be found in a later one.
    size_t from = anchor.empty() ? 0 : json.find(anchor);
    if (from == std::string::npos) {
        return "(no " + anchor + ")";
    }
    // The match needs exactly one space after the colon, so the helper depends on how the report
    // is laid out.
    const std::string quoted = "\"" + key + "\": ";
    const size_t at = json.find(quoted, from);
    if (at == std::string::npos) {
        return "(no " + key + ")";
    }
    size_t i = at + quoted.size();
    const size_t start = i;
    int depth = 0;
    bool in_string = false;
    for (; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so that \" inside a string does not end it.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // A closing bracket met at depth 0 belongs to the object around the value and ends it.
            // In "bytes": [50, 0, 1], the '[' raises depth to 1, the inner commas are passed over,
            // the ']' brings it back to 0, and the next comma stops the loop, giving "[50, 0, 1]".
            if (depth-- == 0) {
                break;
            }
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    // A string value keeps its quotes, which is why callers compare with "\"exit\"". White space
    // between a last value and its closing bracket is kept too.
    return json.substr(start, i - start);
}

// A missing field arrives here as "(no key)", on which std::stol throws, and GoogleTest reports
// the exception as a failure. Numbers are read as decimal, and whatever follows the digits is
// ignored.
long json_number(const std::string& json, const std::string& key, const std::string& anchor = {}) {
    return std::stol(json_field(json, key, anchor));
}

struct Example {
    const char* name;
    const char* output;
};

// What each program must print: the CRCs are zlib's, the primes counted
// and summed by trial division, the digits those of pi.
const Example kExamples[] = {
    {"hello", "hello, world\n40 + 2 = 42\n"},
    {"sieve", "1007 primes below 8000, sum 3738566, largest 7993\n"},
    {"crc32", "cbf43926 123456789\n414fa339 The quick brown fox jumps over the lazy dog\n"},
    {"pi", "314159265358979323846264338327\n"},
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter;
// without it the struct would be printed as raw bytes.
void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

class Programs : public ::testing::TestWithParam<Example> {};

TEST_P(Programs, RunTheSameFlatAndThroughPagewardenOnTwoLayouts) {
    const Example& e = GetParam();
    // This run ties the output to known text. The --compare runs below can't do that, since two
    // runs that are wrong in the same way would still agree.
    const ToolRun plain = run({program(e.name)});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, e.output);
    for (const std::vector<std::string>& layout :
         {std::vector<std::string>{}, std::vector<std::string>{"--seed", "7", "--mbase", "0x12"}}) {
        std::vector<std::string> args{"--compare", "--json", program(e.name)};
        args.insert(args.end(), layout.begin(), layout.end());
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(json_field(r.out, "difference"), "null");
        // Guards against two runs that agree because neither executed anything.
        EXPECT_GT(json_number(r.out, "instructions", "\"paged\""), 0);
        EXPECT_EQ(json_field(r.out, "ending", "\"paged\""), "\"exit\"");
    }
}

TEST_P(Programs, DemandPagingMapsEachDataPageOnceAndMatchesFlat) {
    const Example& e = GetParam();
    const ToolRun r = run({"--compare", "--demand", "--json", program(e.name)});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(json_field(r.out, "difference"), "null");
    // Every data page the program touched was mapped by a fault of its own.
    const long touched = json_number(r.out, "touched_pages", "\"paged\"");
    // Bit n of touched_pages stands for page n of 4 KiB, so bits 8 to 15 cover 0x8000 to 0xffff. A
    // mask of 0x8301 would count pages 8, 9 and 15, which makes 3; bit 0 lies below the data pages
    // and is left out.
    long data_pages = 0;
    for (long page = 8; page < 16; ++page) {
        data_pages += (touched >> page) & 1;
    }
    // Without this, a run that reported no touched pages and no faults would pass the next check
    // as 0 == 0.
    EXPECT_GT(data_pages, 0);
    EXPECT_EQ(json_number(r.out, "demand_faults", "\"paged\""), data_pages);
}

// GoogleTest wants these names unique and made of letters, digits and underscores; workdir() also
// builds a directory from them.
INSTANTIATE_TEST_SUITE_P(Examples, Programs, ::testing::ValuesIn(kExamples),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct Broken {
    const char* name;
    const char* library;
    const char* program;
    const char* difference;  // the start of what --compare names
};

void PrintTo(const Broken& c, std::ostream* os) { *os << c.name; }

class BrokenMmus : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenMmus, CompareNamesTheFirstDifference) {
    const Broken& b = GetParam();
    // The instruction limit makes sure that a program sent astray by a broken MMU still comes to
    // an end.
    const ToolRun r = run({"--compare", "--mmu", b.library, "--max-instructions", "2000000", program(b.program)});
    // 1 is kExitDiffer: a paged run that ends differently from the flat one has to show up as a
    // difference, not as that run's own exit code.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("differ: ") + b.difference), std::string::npos) << r.err;
}

const Broken kBroken[] = {
    // Page 9 of the sieve's array is first reached after the 30000th access.
    // Pages named by their addresses, in hex as every address is.
    {"late", MMU_LATE, "sieve",
     "accessed bits: the flat run touched pages 0x0000 0x8000 0x9000 0xf000; the paged run's entries have the "
     "accessed bit on pages 0x0000 0x8000 0xf000\n"},
    {"low_16", MMU_LOW_16, "hello", "ending: flat exit, paged "},
    {"aligned_dir", MMU_ALIGNED_DIR, "hello", "ending: flat exit, paged "},
    {"table_4k", MMU_TABLE_4K, "hello", "ending: flat exit, paged "},
    {"frame_24", MMU_FRAME_24, "hello", "ending: flat exit, paged "},
};

INSTANTIATE_TEST_SUITE_P(ContractVariants, BrokenMmus, ::testing::ValuesIn(kBroken),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The control for the suite above: it loads a library through the same --mmu option and must
// agree. If --compare found fault with every library given this way, the broken ones would prove
// nothing.
TEST(BrokenMmusControl, TheLiteralWalkPassesCompare) {
    const ToolRun r = run({"--compare", "--mmu", MMU_PLAIN, program("sieve")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" agree: "), std::string::npos) << r.err;
}

struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    // The full address: MBASE in bits 16 to 23 above the program's 16-bit address. 0x12 and 0x0100
    // give 0x00120100; the cases without --mbase show the default, 0xd3.
    uint32_t address;
    const char* access;
    uint16_t instruction;
    // The instruction bytes fetched before the fault, as decimal JSON text. An absent page at the
    // opcode leaves "[]"; one at the operand leaves just the opcode, "[33]".
    const char* bytes;
    const char* writes;  // the instruction's writes before the fault
    // Bytes of memory after the run, without and with --precise.
    std::map<uint16_t, uint8_t> left;
    std::map<uint16_t, uint8_t> left_precise;
    // Compared only in the --precise pass; the other pass makes no claim about registers.
    std::map<std::string, long> registers_precise;
};

// The two-byte stores show what --precise undoes. In split_store, bytes 34, 255, 143 are LD
// (0x8fff),HL with HL = 0x3412: 0x12 lands at 0x8fff, then 0x34 faults at 0x9000. The plain run
// leaves 0x12 in memory, while --precise puts back the 0 recorded as "before". PUSH writes its
// high byte first, so push_across leaves 0x34 at 0x9000 and faults one address lower.
const FaultCase kFaults[] = {
    {"store_code",
     {"--mbase", "0x12"},
     0x00120100,
     "write",
     0x000a,
     "[50, 0, 1]",
     "[]",
     {{0x8000, 0x11}, {0x0100, 0x00}},
     {{0x8000, 0x11}, {0x0100, 0x00}},
     {{"pc", 0x000a}}},
    {"fetch_absent", {"--absent", "0x9000"}, 0x00d39000, "fetch", 0x9000, "[]", "[]", {}, {}, {{"pc", 0x9000}}},
    {"operand_absent", {"--absent", "0x1000"}, 0x00d31000, "fetch", 0x0fff, "[33]", "[]", {}, {}, {{"pc", 0x0fff}}},
    {"split_store",
     {"--absent", "0x9000"},
     0x00d39000,
     "write",
     0x0006,
     "[34, 255, 143]",
     "[{\"address\": 36863, \"value\": 18, \"before\": 0}]",
     {{0x8fff, 0x12}},
     {{0x8fff, 0x00}},
     {{"pc", 0x0006}, {"hl", 0x3412}}},
    {"push_across",
     {"--absent", "0x8000"},
     0x00d38fff,
     "write",
     0x0006,
     "[229]",
     "[{\"address\": 36864, \"value\": 52, \"before\": 0}]",
     {{0x9000, 0x34}},
     {{0x9000, 0x00}},
     {{"pc", 0x0006}, {"sp", 0x9001}}},
    // Each iteration of LDIR is an instruction of its own: the four done
    // stay, and the fifth is undone to its start.
    // --absent repeated and joined with commas: the pages the loop never
    // reaches change nothing.
    {"ldir_hole",
     {"--absent", "0xa000,0xb000", "--absent", "0x9000"},
     0x00d39000,
     "write",
     0x000c,
     "[237, 176]",
     "[]",
     {{0x8ffc, 1}, {0x8ffd, 2}, {0x8ffe, 3}, {0x8fff, 4}},
     {{0x8ffc, 1}, {0x8ffd, 2}, {0x8ffe, 3}, {0x8fff, 4}},
     {{"pc", 0x000c}, {"bc", 4}, {"de", 0x9000}, {"hl", 0x0013}}},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ReportAddressAccessInstructionAndTheMemoryLeft) {
    const FaultCase& f = GetParam();
    for (const bool precise : {false, true}) {
        SCOPED_TRACE(precise ? "--precise" : "latched");
        const std::string saved = (workdir() / "memory").string();
        std::vector<std::string> args{"--json", "--save-memory", saved, program(f.name)};
        args.insert(args.end(), f.options.begin(), f.options.end());
        if (precise) {
            args.push_back("--precise");
        }
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 127) << r.out << r.err;
        EXPECT_EQ(json_field(r.out, "ending"), "\"fault\"");
        EXPECT_EQ(json_number(r.out, "address", "\"faults\""), long{f.address});
        EXPECT_EQ(json_field(r.out, "access", "\"faults\""), std::string("\"") + f.access + "\"");
        EXPECT_EQ(json_number(r.out, "instruction_address", "\"faults\""), f.instruction);
        EXPECT_EQ(json_field(r.out, "bytes", "\"faults\""), f.bytes);
        EXPECT_EQ(json_field(r.out, "writes", "\"faults\""), f.writes);
        EXPECT_NE(json_field(r.out, "explanation", "\"faults\"").find("page-table entry "), std::string::npos);
        const std::string memory = slurp(saved);
        ASSERT_EQ(memory.size(), 65536u);
        for (const auto& [address, value] : precise ? f.left_precise : f.left) {
            EXPECT_EQ(static_cast<uint8_t>(memory[address]), value) << "at " << address;
        }
        if (precise) {
            for (const auto& [name, value] : f.registers_precise) {
                EXPECT_EQ(json_number(r.out, name, "\"registers\""), value) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(FaultReport, NamesTheStoreIntoACodePageInWords) {
    // MBASE is hex with or without 0x.
    const ToolRun r = run({"--mbase", "12", program("store_code")});
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.err.find("fault: write at 0x00120100\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("instruction at 0x000a: 32 00 01  LD (#0100),A\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", which does not allow writes\n"), std::string::npos) << r.err;
}

TEST(Trace, PrintsTheFirstBusCallsAsWalkDoes) {
    const ToolRun r = run({"--trace", "13", program("hello")});
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.err);
    std::vector<std::string> trace;
    for (std::string line; std::getline(lines, line);) {
        trace.push_back(line);
    }
    // and then where it stops.
    ASSERT_EQ(trace.size(), 14u) << r.err;
    EXPECT_EQ(trace[13].find("  trace stops after 13 calls (--trace 13; the run made "), 0u) << trace[13];
    // The first fetch: the directory entry's four reads, the table entry's
    // four, its accessed bit written back, and the opcode's read with the
    // host's marks (CPU access, opcode fetch) passed through.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(trace[i].find(std::to_string(i + 1) + ". read  0x"), 2u) << trace[i];
        EXPECT_NE(trace[i].find("flags=0x00000001 -> "), std::string::npos) << trace[i];
    }
    for (size_t i = 8; i < 12; ++i) {
        EXPECT_NE(trace[i].find(". write 0x"), std::string::npos) << trace[i];
    }
    EXPECT_NE(trace[12].find("flags=0x0000000d -> 0x00000031"), std::string::npos) << trace[12];
}

// The 24 bytes are the 8-byte signature, the first chunk's length and type, and its width and
// height, 4 bytes each. When the result is false, *width is left as it was.
bool is_png(const std::string& bytes, uint32_t* width) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return false;
    }
    *width = 0;
    // PNG stores the width big-endian at offset 16: 00 00 04 20 becomes 0x420, which is 1056.
    for (size_t i = 16; i < 20; ++i) {
        *width = *width << 8 | static_cast<uint8_t>(bytes[i]);
    }
    return true;
}

TEST(Png, PaintsTheConsoleThroughTheGlyphPlugin) {
    const std::string hello = (workdir() / "hello.png").string();
    const std::string empty = (workdir() / "empty.png").string();
    ASSERT_EQ(run({"--png", hello, program("hello")}).status, 0);
    ASSERT_EQ(run({"--png", empty, "--absent", "0x9000", program("fetch_absent")}).status, 127);
    uint32_t width = 0;
    ASSERT_TRUE(is_png(slurp(hello), &width));
    EXPECT_EQ(width, (64u + 2) * 8 * 2);
    ASSERT_TRUE(is_png(slurp(empty), &width));
    // The painted text is what tells the two apart.
    EXPECT_FALSE(slurp(hello) == slurp(empty));
}

TEST(Limits, AProgramThatDoesNotEndStopsAtTheLimit) {
    const ToolRun r = run({"--json", "--max-instructions", "100", program("sieve")});
    EXPECT_EQ(r.status, 126);
    EXPECT_EQ(json_field(r.out, "ending"), "\"limit\"");
    EXPECT_EQ(json_field(r.out, "exit_status"), "null");
    EXPECT_EQ(json_number(r.out, "instructions"), 100);
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> hex;  // written as the program when set
    const char* message;
};

using namespace std::string_literals;

// A program that halts at once.
const std::string kHalt = ":010000007689\n:00000001FF\n";

// "@fifo" in args stands for a FIFO nobody writes: opened as a program or
// a plug-in, it would block the run for ever.
const BadInput kBadInput[] = {
    {"no_program", {}, std::nullopt, "give the program to run"},
    {"program_a_fifo", {"@fifo"}, std::nullopt, "program '@fifo' is a FIFO, not a regular file"},
    {"program_a_device", {"/dev/zero"}, std::nullopt, "program '/dev/zero' is a character device, not a regular file"},
    {"program_a_folder", {"/"}, std::nullopt, "program '/' is a directory, not a regular file"},
    {"mmu_a_fifo", {"--mmu", "@fifo"}, kHalt, "plug-in '@fifo' cannot be loaded: it is a FIFO, not a regular file"},
    {"mmu_a_device", {"--mmu", "/dev/zero"}, kHalt, "it is a character device, not a regular file"},
    {"unknown_option", {"--fast"}, kHalt, "unknown option '--fast'"},
    {"bad_checksum", {}, ":0100000076FF\n:00000001FF\n", "line 1: the checksum does not match"},
    {"not_hex", {}, "hello\n", "line 1: a record starts with ':'"},
    {"past_64k", {}, ":02FFFF00000000\n", "data past the 64 KiB space"},
    {"no_data", {}, ":00000001FF\n", "no data records"},
    // Read strictly: what a linker never writes is a file cut short or two
    // joined, not a program.
    {"no_end_record", {}, ":010000007689\n\n", "program.ihx' has no end record (:00000001FF) after line 2"},
    {"data_in_the_end_record", {}, ":010000007689\n:01000001FE00\n", "line 2: an end record holds no data"},
    {"record_after_the_end", {}, kHalt + ":010001007688\n", "line 3: a record after the end record"},
    {"overlapping_records",
     {},
     ":0401000000000000FB\n:020000000000FE\n:020102000000FB\n:00000001FF\n",
     "line 3 writes 0x0102-0x0103, which line 1 already wrote"},
    {"overlap_from_inside",
     {},
     ":0401000000000000FB\n:0400FE0000000000FE\n:00000001FF\n",
     "line 2 writes 0x00fe-0x0101, which line 1 already wrote (from 0x0100)"},
    // The message goes on past a NUL among the bytes it quotes.
    {"nul_in_a_record",
     {},
     ":01000000\0"
     "689\n:00000001FF\n"s,
     "' is not a hex byte"},
    {"absent_filled_page", {"--absent", "0x0000"}, kHalt, "the program fills that page"},
    {"flat_with_mmu", {"--flat", "--precise"}, kHalt, "--flat runs with no MMU"},
    {"bad_mbase", {"--mbase", "100"}, kHalt, "--mbase '100'"},
    {"memory_to_stdout", {"--save-memory", "-"}, kHalt, "--save-memory needs a file name"},
    {"missing_mmu", {"--mmu", "/nonexistent/libmmu.so"}, kHalt, "cannot be loaded"},
    {"missing_glyph", {"--png", "x.png", "--glyph", "/nonexistent/libglyph.so"}, kHalt, "cannot be loaded"},
    {"seed_twice", {"--seed", "1", "--seed", "2"}, kHalt, "--seed is given twice"},
    {"trace_past_its_range", {"--trace", "4097"}, kHalt, "--trace '4097' is out of range (0 to 4096"},
    {"absent_past_its_range",
     {"--absent", "0x9000,0x10000"},
     kHalt,
     "--absent '0x10000' is out of range (0x0000 to 0xffff)"},
    {"seconds_not_a_number", {"--max-seconds", "2,5"}, kHalt, "--max-seconds '2,5' is not a number of seconds"},
    {"seconds_zero", {"--max-seconds", "0.0"}, kHalt, "--max-seconds '0.0' is out of range"},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, FailWithOneLineNamingTheInput) {
    const BadInput& b = GetParam();
    const fs::path fifo = workdir() / "nobody_writes";
    if (!fs::exists(fifo)) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    std::vector<std::string> args = b.args;
    std::replace(args.begin(), args.end(), std::string("@fifo"), fifo.string());
    std::string message = b.message != nullptr ? b.message : "";
    if (const size_t at = message.find("@fifo"); at != std::string::npos) {
        message.replace(at, 5, fifo.string());
    }
    if (b.hex) {
        const fs::path file = workdir() / "program.ihx";
        std::ofstream(file, std::ios::binary) << *b.hex;
        args.push_back(file.string());
    }
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 125) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("plughost-run: "), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputs, ::testing::ValuesIn(kBadInput),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Help, ShowsTheMachineTheOptionsTheirRangesAndExamples) {
    const ToolRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"usage: plughost-run ", "OUT to port 0x01", "--compare", "--precise", "--demand",
                             "examples:\n  plughost-run hello.ihx\n", "exit status: ",
                             // the ranges and defaults the parser holds to
                             "0 to 4096 (default: 0)",
                             // every exit status a script may see
                             "\n  0-122  the program's own", "\n  123    ", "\n  124    --max-seconds", "\n  125    ",
                             "\n  126    --max-instructions", "\n  127    the program faulted", "\n  128    ",
                             "\"time_limit\" (--max-seconds)", "bit n for the page", "0x00 to 0xff (default: 0xd3)"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

// Tiny programs the tests write as Intel hex: code at 0x0000, sixteen
// bytes a record, and the end record.
std::string intel_hex(const std::vector<uint8_t>& code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t at = 0; at < code.size(); at += 16) {
        const size_t count = std::min<size_t>(16, code.size() - at);
        std::vector<uint8_t> record{static_cast<uint8_t>(count), static_cast<uint8_t>(at >> 8),
                                    static_cast<uint8_t>(at), 0};
        record.insert(record.end(), code.begin() + static_cast<std::ptrdiff_t>(at),
                      code.begin() + static_cast<std::ptrdiff_t>(at + count));
        uint8_t sum = 0;
        for (const uint8_t b : record) {
            sum = static_cast<uint8_t>(sum + b);
        }
        record.push_back(static_cast<uint8_t>(-sum));
        text += ':';
        for (const uint8_t b : record) {
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
        }
        text += '\n';
    }
    return text + ":00000001FF\n";
}

std::string hex_file(const std::string& name, const std::vector<uint8_t>& code) {
    const fs::path file = workdir() / (name + ".ihx");
    std::ofstream(file, std::ios::binary) << intel_hex(code);
    return file.string();
}

// LD A,status; OUT (0x02),A; HALT.
std::vector<uint8_t> returning(uint8_t status) { return {0x3E, status, 0xD3, 0x02, 0x76}; }

// JR $: a loop that never ends.
const std::vector<uint8_t> kForever{0x18, 0xFE};

// Each byte by LD A,n; OUT (0x01),A; then HALT.
std::vector<uint8_t> printing(const std::string& bytes) {
    std::vector<uint8_t> code;
    for (const char c : bytes) {
        code.insert(code.end(), {0x3E, static_cast<uint8_t>(c), 0xD3, 0x01});
    }
    code.push_back(0x76);
    return code;
}

// 'x' without end, nearly one byte an instruction: LD A,'x', then OUT
// (0x01),A a thousand times and JP back to them.
std::vector<uint8_t> printing_forever() {
    std::vector<uint8_t> code{0x3E, 'x'};
    for (int i = 0; i < 1000; ++i) {
        code.insert(code.end(), {0xD3, 0x01});
    }
    code.insert(code.end(), {0xC3, 0x02, 0x00});
    return code;
}

struct StatusCase {
    const char* name;
    std::vector<uint8_t> code;  // the program, or empty for built
    const char* built;
    std::vector<std::string> options;
    int status;
    const char* message;      // on standard error, when set
    const char* ending;       // --json's ending, when the case is also run with --json
    const char* exit_status;  // and its exit_status
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// A script tells from the status alone the program's own status, a fault,
// each limit, a usage error and an output that failed.
const StatusCase kStatuses[] = {
    {"halt", {0x76}, nullptr, {}, 0, nullptr, "\"halt\"", "0"},
    {"returns_3", returning(3), nullptr, {}, 3, nullptr, "\"exit\"", "3"},
    {"returns_122", returning(122), nullptr, {}, 122, nullptr, "\"exit\"", "122"},
    {"returns_123", returning(123), nullptr, {}, 123, "the program's exit status was 123;", "\"exit\"", "123"},
    {"returns_200", returning(200), nullptr, {}, 123, "the program's exit status was 200;", "\"exit\"", "200"},
    // The same from C, through crt0's return and machine.h's machine_exit.
    {"c_main_returns_3", {}, "returns_3", {}, 3, nullptr, "\"exit\"", "3"},
    {"c_machine_exit_200", {}, "exits_200", {}, 123, "the program's exit status was 200;", "\"exit\"", "200"},
    {"faults", {}, "store_code", {"--mbase", "0x12"}, 127, "fault: write at 0x00120100", "\"fault\"", "null"},
    {"instruction_limit",
     {},
     "sieve",
     {"--max-instructions", "100"},
     126,
     "ran 100 instructions without ending (--max-instructions)",
     "\"limit\"",
     "null"},
    // Not timed: whenever the clock says the time is up, the run ends so.
    {"time_limit",
     kForever,
     nullptr,
     {"--max-seconds", "0.2", "--max-instructions", "4000000000"},
     124,
     "without ending (--max-seconds)",
     "\"time_limit\"",
     "null"},
    {"bad_option", returning(3), nullptr, {"--fast"}, 125, "unknown option '--fast'", nullptr, nullptr},
    {"compare_agrees", returning(3), nullptr, {"--compare"}, 0, " agree: 2 instructions", "\"exit\"", "3"},
    {"compare_paged_fault",
     {},
     "store_code",
     {"--compare", "--mbase", "0x12"},
     1,
     " differ: ending: flat ",
     nullptr,
     nullptr},
    // Runs cut short prove nothing, though they agree.
    {"compare_both_at_the_limit",
     {},
     "sieve",
     {"--compare", "--max-instructions", "100"},
     126,
     " agree: 100 instructions",
     "\"limit\"",
     "null"},
    {"compare_at_the_time_limit",
     kForever,
     nullptr,
     {"--compare", "--max-seconds", "0.2", "--max-instructions", "4000000000"},
     124,
     nullptr,
     "\"time_limit\"",
     "null"},
};

class ExitStatuses : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatuses, TellEachOutcomeApart) {
    const StatusCase& c = GetParam();
    std::vector<std::string> args = c.options;
    args.push_back(c.code.empty() ? program(c.built) : hex_file("program", c.code));
    const ToolRun text = run(args);
    EXPECT_EQ(text.status, c.status) << text.err;
    if (c.message != nullptr) {
        EXPECT_NE(text.err.find(c.message), std::string::npos) << text.err;
    }
    if (c.ending != nullptr) {
        args.insert(args.begin(), "--json");
        const ToolRun json = run(args);
        EXPECT_EQ(json.status, c.status) << json.err;
        EXPECT_EQ(json_field(json.out, "ending"), c.ending) << json.out;
        EXPECT_EQ(json_field(json.out, "exit_status"), c.exit_status) << json.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatuses, ::testing::ValuesIn(kStatuses),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct OutputCase {
    const char* name;
    std::vector<std::string> options;
    Stream out;
    Stream err;
    const char* message;  // the whole of standard error, when it is collected
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const Stream kFull{Stream::Kind::Path, "/dev/full", -1};
const Stream kClosed{Stream::Kind::Closed, "", -1};

const OutputCase kOutputs[] = {
    {"stdout_full", {}, kFull, {}, "plughost-run: standard output cannot be written: No space left on device\n"},
    {"json_full", {"--json"}, kFull, {}, "plughost-run: standard output cannot be written: No space left on device\n"},
    {"stdout_closed", {}, kClosed, {}, "plughost-run: standard output cannot be written: Bad file descriptor\n"},
    {"help_full", {"--help"}, kFull, {}, "plughost-run: standard output cannot be written: No space left on device\n"},
    {"trace_stderr_full", {"--trace", "5"}, {}, kFull, nullptr},
    {"stderr_closed", {"--trace", "5"}, {}, kClosed, nullptr},
    {"png_full", {"--png", "/dev/full"}, {}, {}, nullptr},
    {"memory_full", {"--save-memory", "/dev/full"}, {}, {}, nullptr},
};

class OutputFailures : public ::testing::TestWithParam<OutputCase> {};

// Valgrind opens its log on the lowest free descriptor, so a program
// started under it with standard output or error closed finds its log
// there, writable.
bool under_valgrind() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

TEST_P(OutputFailures, End128) {
    const OutputCase& c = GetParam();
    if ((c.out.kind == Stream::Kind::Closed || c.err.kind == Stream::Kind::Closed) && under_valgrind()) {
        GTEST_SKIP() << "under Valgrind a closed descriptor is Valgrind's log";
    }
    std::vector<std::string> args = c.options;
    args.push_back(program("hello"));
    const ToolRun r = run_io(args, c.out, c.err);
    EXPECT_EQ(r.status, 128) << r.err;
    if (c.err.kind == Stream::Kind::Collected) {
        if (c.message != nullptr) {
            EXPECT_EQ(r.err, c.message);
        } else {
            EXPECT_EQ(r.err.find("plughost-run: "), 0u) << r.err;
            EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFailures, ::testing::ValuesIn(kOutputs),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A reader that went away: SIGPIPE ends the run quietly, as coreutils
// end; started with SIGPIPE ignored, as some services start programs, the
// write fails and that is said, as coreutils and plughost say it.
TEST(OutputFailuresControl, AClosedPipeEndsTheRunAsItsSigpipeDispositionSays) {
    for (const bool ignored : {false, true}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);  // the reader is gone, as after head -1
        struct sigaction chosen {};
        struct sigaction old {};
        chosen.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(SIGPIPE, &chosen, &old);
        const ToolRun r = run_io({program("hello")}, Stream{Stream::Kind::Descriptor, "", fds[1]}, {});
        sigaction(SIGPIPE, &old, nullptr);
        close(fds[1]);
        if (!ignored) {
            EXPECT_EQ(r.signal, SIGPIPE) << r.status << r.err;
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, 128) << r.err;
        EXPECT_EQ(r.err,
                  "plughost-run: standard output cannot be written: " + std::string(std::strerror(EPIPE)) + "\n");
    }
}

// The system, not the input: a program file too big for the memory the
// run may have is "out of memory" with a status of its own (200); the same
// file with memory to spare is bad input (125).  Under Valgrind and the
// sanitizers a process's size is theirs as much as the run's.
TEST(ResourceFailures, MemoryThatRunsOutIsNotBadInput) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's process holds its own shadow memory";
#endif
    if (under_valgrind()) {
        GTEST_SKIP() << "under Valgrind a process is many times its size";
    }
    const fs::path big = workdir() / "big.ihx";
    {
        std::ofstream out(big, std::ios::binary);
        out << std::string(15'000'000, ':');
        ASSERT_TRUE(out.flush());
    }
    EXPECT_EQ(run({big.string()}).status, 125);
    // Address space enough to start but too little to hold the file and
    // its text side by side: from a little, upwards, until a run starts;
    // that run runs short (200), never reads the file as bad input (125).
    const fs::path err = workdir() / "stderr";
    int status = -1;
    for (rlim_t mib = 16; mib <= 128; mib += 4) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit limit{mib << 20, mib << 20};
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (setrlimit(RLIMIT_AS, &limit) != 0 || fd < 0 || dup2(fd, 2) < 0) {
                _exit(99);
            }
            execl(PLUGHOST_RUN_PATH, PLUGHOST_RUN_PATH, big.c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
        int waited = 0;
        ASSERT_EQ(waitpid(pid, &waited, 0), pid);
        status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
        // Too little for the loader or the C++ runtime: not yet started.
        if (status == 200 || status == 125) {
            break;
        }
    }
    EXPECT_EQ(status, 200) << slurp(err);
    EXPECT_EQ(slurp(err),
              "plughost-run: out of memory (a system resource ran out, not a fault of the input: free some or raise "
              "the limit, and try again)\n");
}

// --png and --save-memory are one run's outputs: two names for one file
// are refused before the run, and a failure of one leaves the other's old
// file as it was.
struct AliasCase {
    const char* name;
    const char* memory;  // --save-memory, beside --png keep.png, in the case's folder
    int status;
    const char* message;
};

void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }

const AliasCase kAliases[] = {
    {"dot_slash", "./keep.png", 128, "--png 'keep.png' and --save-memory './keep.png' name the same file"},
    {"symbolic_link", "link.png", 128, "name the same file"},
    {"hard_link", "hard.png", 128, "name the same file"},
    {"full_device", "/dev/full", 128, "output '/dev/full' cannot be written: No space left on device"},
};

class OutputAliases : public ::testing::TestWithParam<AliasCase> {};

TEST_P(OutputAliases, LeaveTheOldFileAsItWas) {
    const AliasCase& c = GetParam();
    const fs::path dir = workdir() / (std::string("alias_") + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "keep.png") << "old picture";
    fs::create_symlink("keep.png", dir / "link.png");
    fs::create_hard_link(dir / "keep.png", dir / "hard.png");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    const ToolRun r = run({"--png", "keep.png", "--save-memory", c.memory, program("hello")});
    fs::current_path(cwd);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "keep.png"), "old picture");
    if (std::string_view(c.message).find("same file") != std::string_view::npos) {
        EXPECT_EQ(r.out, "") << "the run went ahead";
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".plughost-", 0), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputAliases, ::testing::ValuesIn(kAliases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Trace, StopsAtItsBoundAndSaysWhere) {
    const ToolRun r = run({"--trace", "4096", program("hello")});
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.err);
    size_t calls = 0;
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        calls += line.find(". ") != std::string::npos && line.find("  trace") != 0;
        last = line;
    }
    EXPECT_EQ(calls, 4096u);
    EXPECT_EQ(last.find("  trace stops after 4096 calls (--trace 4096; the run made "), 0u) << last;
    const ToolRun json = run({"--json", "--trace", "4096", program("hello")});
    const std::string trace = json_field(json.out, "trace");
    size_t entries = 0;
    for (size_t at = trace.find("\"call\""); at != std::string::npos; at = trace.find("\"call\"", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, 4096u);
}

TEST(ConsoleText, JsonHoldsUtf8WithEachBadByteReplaced) {
    // é; a byte that starts nothing; a sequence cut off by the next byte;
    // ESC, a control character JSON escapes; a sequence cut off by the end.
    const std::string file = hex_file("text", printing("\xC3\xA9 \xFF \xE2\x82x \x1b \xC3"));
    const ToolRun r = run({"--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json_field(r.out, "output"), "\"\xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBDx \\u001b \xEF\xBF\xBD\"");
    // The output comes first, as it is written, and the rest after it.
    EXPECT_EQ(r.out.find("{\"mode\": \"paged\", \"output\": \""), 0u) << r.out;
}

// The PNG of a program that prints text.
std::string png_of(const std::string& text, const std::string& name) {
    const std::string png = (workdir() / (name + ".png")).string();
    const ToolRun r = run({"--png", png, hex_file(name, printing(text))});
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(png);
}

TEST(ConsoleText, ThePictureShowsTheScreenATerminalWould) {
    struct Same {
        const char* written;
        const char* shown;
    };
    int n = 0;
    for (const Same& s : {Same{"ab\rc", "cb"}, Same{"ab\bc", "ac"}, Same{"\b\bx", "x"}, Same{"a\tb", "a       b"},
                          Same{"\xE2\x94x", "\xEF\xBF\xBDx"}, Same{"a\x07\x1b", "a"}}) {
        SCOPED_TRACE(s.written);
        const std::string id = std::to_string(n++);
        EXPECT_TRUE(png_of(s.written, "written" + id) == png_of(s.shown, "shown" + id));
    }
    // UTF-8 through the font's Unicode table: é is not the two Latin-1
    // characters of its bytes, and a box-drawing line is a glyph of its own.
    EXPECT_FALSE(png_of("\xC3\xA9", "e_acute") == png_of("\xC3\x83\xC2\xA9", "latin1"));
    EXPECT_FALSE(png_of("\xE2\x94\x80", "box") == png_of("\xEF\xBF\xBD", "replacement"));
}

// Progress is for a person at a terminal: a script's standard error gets
// none of it.
TEST(Progress, IsShownOnATerminalOnlyAndTakenOffAtTheEnd) {
    const std::vector<std::string> args{"--max-seconds", "1.5", "--max-instructions", "4000000000",
                                        hex_file("forever", kForever)};
    const ToolRun file = run(args);
    EXPECT_EQ(file.status, 124);
    EXPECT_EQ(file.err, "plughost-run: the program ran 1.5 s (" + file.err.substr(file.err.find('(') + 1));
    EXPECT_EQ(file.err.find('\r'), std::string::npos) << file.err;

    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const ToolRun tty = run_io(args, {}, Stream{Stream::Kind::Descriptor, "", slave});
    close(slave);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_EQ(tty.status, 124);
    EXPECT_NE(shown.find("\rplughost-run: paged run, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" instructions, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1b[Kplughost-run: the program ran 1.5 s"), std::string::npos) << shown;
}

// A program printing without end: its output streams out, and a run a
// thousand times longer holds no more memory than a short one (plughost-run
// once kept all 10 MB of the output, and four times that for the picture).
// Measured as the child's peak resident size, not its time; flat, as the
// console's path is the same for both runs and a flat run is the faster.
TEST(PrintingPrograms, StreamTheirOutputInMemoryThatDoesNotGrow) {
    const std::string file = hex_file("printer", printing_forever());
    const std::string png = (workdir() / "screen.png").string();
    const Stream dropped{Stream::Kind::Path, "/dev/null", -1};
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--json", "--png", png}}) {
        SCOPED_TRACE(mode.empty() ? "text" : "--json --png");
        long rss[2] = {};
        int i = 0;
        for (const char* instructions : {"10000", "10000000"}) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--flat", "--max-instructions", instructions, file});
            const ToolRun r = run_io(args, dropped, {});
            EXPECT_EQ(r.status, 126) << r.err;
            rss[i++] = r.max_rss_kb;
        }
        EXPECT_LT(rss[1] - rss[0], 8 * 1024) << "peak resident KiB: " << rss[0] << " short, " << rss[1] << " long";
    }
    // And what streamed out is all of it: as many bytes as instructions
    // but for the first load and the loop's jumps.
    const ToolRun r = run({"--flat", "--max-instructions", "1000000", file});
    EXPECT_EQ(r.out.size(), 1000000u - 1 - 999999u / 1001);
    EXPECT_EQ(r.out.find_first_not_of('x'), std::string::npos);
}

}  // namespace
