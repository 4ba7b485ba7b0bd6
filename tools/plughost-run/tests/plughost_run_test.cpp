// plughost-run as a person runs it: the example programs flat and through
// the MMU, broken MMUs caught by --compare, each fault case's report and
// the memory it leaves, and its errors.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path workdir() {
    const fs::path dir = fs::path(TEST_WORKDIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

// Runs plughost-run with args, standard output and error into files.
ToolRun run(const std::vector<std::string>& args) {
    const fs::path dir = workdir();
    const std::string out_path = (dir / "stdout").string();
    const std::string err_path = (dir / "stderr").string();
    std::vector<std::string> words{PLUGHOST_RUN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ToolRun r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

std::string program(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name + ".ihx"; }

// A value of the flat JSON that plughost-run prints: the text after
// "key": , up to the next comma or closing bracket at its own depth; from
// the first occurrence after anchor, when one is given.
std::string json_field(const std::string& json, const std::string& key, const std::string& anchor = {}) {
    size_t from = anchor.empty() ? 0 : json.find(anchor);
    if (from == std::string::npos) {
        return "(no " + anchor + ")";
    }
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
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth-- == 0) {
                break;
            }
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    return json.substr(start, i - start);
}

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

void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

class Programs : public ::testing::TestWithParam<Example> {};

TEST_P(Programs, RunTheSameFlatAndThroughPagewardenOnTwoLayouts) {
    const Example& e = GetParam();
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
    long data_pages = 0;
    for (long page = 8; page < 16; ++page) {
        data_pages += (touched >> page) & 1;
    }
    EXPECT_GT(data_pages, 0);
    EXPECT_EQ(json_number(r.out, "demand_faults", "\"paged\""), data_pages);
}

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
    const ToolRun r = run({"--compare", "--mmu", b.library, "--max-instructions", "2000000", program(b.program)});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("differ: ") + b.difference), std::string::npos) << r.err;
}

const Broken kBroken[] = {
    // Page 9 of the sieve's array is first reached after the 30000th access.
    {"late", MMU_LATE, "sieve", "accessed bits: "},
    {"low_16", MMU_LOW_16, "hello", "ending: flat exit, paged "},
    {"aligned_dir", MMU_ALIGNED_DIR, "hello", "ending: flat exit, paged "},
    {"table_4k", MMU_TABLE_4K, "hello", "ending: flat exit, paged "},
    {"frame_24", MMU_FRAME_24, "hello", "ending: flat exit, paged "},
};

INSTANTIATE_TEST_SUITE_P(ContractVariants, BrokenMmus, ::testing::ValuesIn(kBroken),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(BrokenMmusControl, TheLiteralWalkPassesCompare) {
    const ToolRun r = run({"--compare", "--mmu", MMU_PLAIN, program("sieve")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" agree: "), std::string::npos) << r.err;
}

struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    uint32_t address;
    const char* access;
    uint16_t instruction;
    const char* bytes;
    const char* writes;  // the instruction's writes before the fault
    // Bytes of memory after the run, without and with --precise.
    std::map<uint16_t, uint8_t> left;
    std::map<uint16_t, uint8_t> left_precise;
    std::map<std::string, long> registers_precise;
};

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
        ASSERT_EQ(r.status, 3) << r.out << r.err;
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
    EXPECT_EQ(r.status, 3);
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
    ASSERT_EQ(trace.size(), 13u) << r.err;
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

bool is_png(const std::string& bytes, uint32_t* width) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return false;
    }
    *width = 0;
    for (size_t i = 16; i < 20; ++i) {
        *width = *width << 8 | static_cast<uint8_t>(bytes[i]);
    }
    return true;
}

TEST(Png, PaintsTheConsoleThroughTheGlyphPlugin) {
    const std::string hello = (workdir() / "hello.png").string();
    const std::string empty = (workdir() / "empty.png").string();
    ASSERT_EQ(run({"--png", hello, program("hello")}).status, 0);
    ASSERT_EQ(run({"--png", empty, "--absent", "0x9000", program("fetch_absent")}).status, 3);
    uint32_t width = 0;
    ASSERT_TRUE(is_png(slurp(hello), &width));
    EXPECT_EQ(width, (64u + 2) * 8 * 2);
    ASSERT_TRUE(is_png(slurp(empty), &width));
    // The painted text is what tells the two apart.
    EXPECT_NE(slurp(hello), slurp(empty));
}

TEST(Limits, AProgramThatDoesNotEndStopsAtTheLimit) {
    const ToolRun r = run({"--json", "--max-instructions", "100", program("sieve")});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(json_field(r.out, "ending"), "\"limit\"");
    EXPECT_EQ(json_number(r.out, "instructions"), 100);
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* hex;  // written as the program when set
    const char* message;
};

const BadInput kBadInput[] = {
    {"no_program", {}, nullptr, "give the program to run"},
    {"unknown_option", {"--fast"}, ":00000001FF\n", "unknown option '--fast'"},
    {"bad_checksum", {}, ":0100000076FF\n:00000001FF\n", "line 1: the checksum does not match"},
    {"not_hex", {}, "hello\n", "line 1: a record starts with ':'"},
    {"past_64k", {}, ":02FFFF00000000\n", "data past the 64 KiB space"},
    {"no_data", {}, ":00000001FF\n", "no data records"},
    {"absent_filled_page", {"--absent", "0x0000"}, ":010000007689\n", "the program fills that page"},
    {"flat_with_mmu", {"--flat", "--precise"}, ":010000007689\n", "--flat runs with no MMU"},
    {"bad_mbase", {"--mbase", "100"}, ":010000007689\n", "--mbase '100'"},
    {"memory_to_stdout", {"--save-memory", "-"}, ":010000007689\n", "--save-memory needs a file name"},
    {"missing_mmu", {"--mmu", "/nonexistent/libmmu.so"}, ":010000007689\n", "cannot be loaded"},
    {"seed_twice", {"--seed", "1", "--seed", "2"}, ":010000007689\n", "--seed is given twice"},
    {"trace_past_its_range",
     {"--trace", "1000001"},
     ":010000007689\n",
     "--trace '1000001' is out of range (0 to 1000000"},
    {"absent_past_its_range",
     {"--absent", "0x9000,0x10000"},
     ":010000007689\n",
     "--absent '0x10000' is out of range (0x0000 to 0xffff)"},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, FailWithOneLineNamingTheInput) {
    const BadInput& b = GetParam();
    std::vector<std::string> args = b.args;
    if (b.hex != nullptr) {
        const fs::path file = workdir() / "program.ihx";
        std::ofstream(file) << b.hex;
        args.push_back(file.string());
    }
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.err.find("plughost-run: "), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (b.message != nullptr) {
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputs, ::testing::ValuesIn(kBadInput),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Help, ShowsTheMachineTheOptionsTheirRangesAndExamples) {
    const ToolRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"usage: plughost-run ", "OUT to port 0x01", "--compare", "--precise", "--demand",
                             "examples:\n  plughost-run hello.ihx\n", "exit status: ",
                             // the ranges and defaults the parser holds to
                             "0 to 1000000 (default: 0)", "0x00 to 0xff (default: 0xd3)"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
