// Every kind of bad input: exit status 2, exactly one line on standard
// error naming the input and what is wrong, nothing on standard output, and
// no file left behind in the folder (no picture, no temporary file).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "hostkit/hex_text.h"
#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

namespace fs = std::filesystem;

struct BadInput {
    const char* name;
    // Writes the case's input files into the folder.
    std::function<void(const ScratchTest&, const fs::path&)> setup;
    std::vector<std::string> args;
    std::vector<std::string> message;  // all must appear in the one line
    std::string input = {};
    // Standard input from this path instead of input ("" closes it).
    std::optional<std::string> input_from = std::nullopt;
    // When set, the most the run may hold resident: an input refused by
    // its size is refused before it is read.
    long most_resident_mib = 0;
};

// Every run is bounded, so that an input the tool blocks on (a FIFO's open
// waits for a writer) fails its case instead of hanging the suite; the
// bound leaves room for a slow run under Valgrind.
constexpr double kBoundSeconds = 60;

// Gives n lines of one character, 2n bytes in all. Even 124999 lines are 249998 bytes, far below
// the 4194304 bytes allowed on standard input, so such rows reach the picture's size limit and not
// the input's.
std::string lines_of(char c, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += c;
        text += '\n';
    }
    return text;
}

// Takes a copy, overwrites the four bytes from at onwards with value, lowest byte first, and
// returns it. On a PSF1 file 0x10020436 at 0 becomes 36 04 02 10, which keeps the magic and makes
// the last byte, the glyph height, 16. The length never changes, so a row damages one header field
// and leaves the rest of the file as it was.
std::vector<uint8_t> le32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (size_t k = 0; k < 4; ++k) {
        // The checked at() throws if the field does not fit. As the table is built before main,
        // that would end the program before a test runs.
        bytes.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
    }
    return bytes;
}

// Keeps the first size bytes. A size beyond the end would pad with zeros instead of cutting, so it
// has to be less than the file's length: 20 stops inside the 32-byte PSF2 header, and 1000 is
// short of the 512 * 8 = 4096 glyph bytes of the PSF1 file.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Built on the first call, which happens while kCases is being initialised, and then shared by the
// rows that need a font. The reference stays valid until the program ends.
const TestFont& font() {
    static const TestFont f = unicode_test_font();
    return f;
}

// Writes the name that render_with_font passes to --font; the two have to agree. Empty bytes still
// create a file, of length zero, which is how font_empty differs from font_missing.
void font_file(const ScratchTest&, const fs::path& dir, const std::vector<uint8_t>& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before plughost is started.
    std::ofstream(dir / "font.psf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns a setup function and writes nothing yet. The bytes are captured by value because the
// function runs long after the table's temporaries are gone.
auto with_font(std::vector<uint8_t> bytes) {
    return [bytes](const ScratchTest& t, const fs::path& dir) { font_file(t, dir, bytes); };
}

// As with_font, but under a name of the row's choosing, taken relative to the scratch folder.
auto with_file(std::string name, std::vector<uint8_t> bytes) {
    return [name, bytes](const ScratchTest&, const fs::path& dir) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
}

// Copying lets a row put a library under the file name that plughost looks for in the --plugins
// folder. copy_file throws if the source is missing or the target exists, which fails the test
// before plughost is run.
auto with_copy(std::string from, std::string name) {
    return [from, name](const ScratchTest&, const fs::path& dir) { fs::copy_file(from, dir / name); };
}

// Leaves the folder empty. Rows such as number_junk name mem.bin although it does not exist: the
// message they want is about the number, so arguments have to be checked before the image is
// opened.
const auto nothing = [](const ScratchTest&, const fs::path&) {};

// A FIFO no one writes: a tool that opens it to read waits for ever.
auto with_fifo(std::string name) {
    return [name](const ScratchTest&, const fs::path& dir) { ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0); };
}

auto with_link(std::string target, std::string name) {
    return [target, name](const ScratchTest&, const fs::path& dir) { fs::create_symlink(target, dir / name); };
}

auto with_folder(std::string name) {
    return [name](const ScratchTest&, const fs::path& dir) { fs::create_directory(dir / name); };
}

// A file of that size that holds no blocks: zeros to whoever reads it.
auto with_sparse(std::string name, uintmax_t size) {
    return [name, size](const ScratchTest&, const fs::path& dir) {
        std::ofstream(dir / name, std::ios::binary).flush();
        fs::resize_file(dir / name, size);
    };
}

// The 64-byte header of a 64-bit little-endian ELF shared library for
// machine (e_machine), and nothing after it: all a host needs to see that
// it is for another machine.
std::vector<uint8_t> elf_header(uint16_t machine) {
    std::vector<uint8_t> header(64);
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), header.begin());
    header[16] = 3;  // ET_DYN
    header[18] = static_cast<uint8_t>(machine);
    header[19] = static_cast<uint8_t>(machine >> 8);
    header[20] = 1;   // EV_CURRENT
    header[52] = 64;  // e_ehsize
    return header;
}

// A machine other than the one the tests run on, and its name.
#if defined(__aarch64__)
constexpr uint16_t kOtherMachine = 243;
constexpr const char* kOtherMachineName = "RISC-V 64-bit";
#else
constexpr uint16_t kOtherMachine = 183;
constexpr const char* kOtherMachineName = "AArch64";
#endif

// Shared by the font rows, so that only the contents of font.psf differ between them. With a fixed
// output name, a picture written in spite of the error would show up in the folder.
std::vector<std::string> render_with_font() { return {"render", "--font", "font.psf", "-o", "out.png", "x"}; }

const BadInput kCases[] = {
    // Plug-ins.
    {"plugin_missing",
     nothing,
     {"--plugins", "nowhere", "render", "-o", "out.png", "x"},
     {"plug-in 'nowhere/libglyphblit.so' cannot be loaded:", "No such file"}},
    {"plugin_unloadable",
     with_file("fake.so", std::vector<uint8_t>(256, 'x')),
     {"check", "--mmu", "fake.so"},
     {"plug-in 'fake.so' cannot be loaded: ./fake.so: invalid ELF header"}},
    {"plugin_without_mmu_export",
     nothing,
     {"check", "--mmu", GLYPHBLIT_PATH},
     {"MMU plug-in " + hostkit::quoted(GLYPHBLIT_PATH) + " has no export named 'eZ80cpummuki_init'"}},
    {"plugin_without_glyph_export",
     nothing,
     {"check", "--glyph", PAGEWARDEN_PATH},
     {"glyph plug-in " + hostkit::quoted(PAGEWARDEN_PATH) + " has no export named 'glyphblit'"}},
    // A library that is not a regular file is refused by what it is, before
    // the loader opens it (a FIFO's open would wait for a writer), in check
    // and in the commands that find the plug-ins.
    {"plugin_fifo",
     with_fifo("lib.so"),
     {"check", "--mmu", "lib.so"},
     {"plug-in 'lib.so' cannot be loaded: it is a FIFO, not a regular file"}},
    {"plugin_fifo_timed", with_fifo("lib.so"), {"check", "--mmu", "lib.so", "--timeout", "2"}, {"is a FIFO"}},
    {"plugin_fifo_found_by_demo",
     with_fifo("libpagewarden.so"),
     {"--plugins", ".", "demo", "-o", "out.png"},
     {"plug-in './libpagewarden.so' cannot be loaded: it is a FIFO, not a regular file"}},
    {"plugin_dev_zero",
     nothing,
     {"check", "--mmu", "/dev/zero"},
     {"plug-in '/dev/zero' cannot be loaded: it is a character device, not a regular file"}},
    {"plugin_link_to_dev_zero",
     with_link("/dev/zero", "lib.so"),
     {"check", "--mmu", "lib.so", "--timeout", "2"},
     {"plug-in 'lib.so' cannot be loaded: it is a character device, not a regular file"}},
    {"plugin_folder",
     with_folder("lib.so"),
     {"check", "--glyph", "lib.so"},
     {"plug-in 'lib.so' cannot be loaded: it is a directory, not a regular file"}},
    {"plugin_for_another_machine",
     with_file("lib.so", elf_header(kOtherMachine)),
     {"check", "--mmu", "lib.so"},
     {std::string("plug-in 'lib.so' cannot be loaded: it is built for ") + kOtherMachineName + "; this plughost runs ",
      " libraries"}},
    // A data symbol under the export's name, in every command that loads a
    // plug-in, is refused rather than called.
    {"plugin_glyph_export_is_data",
     with_copy(std::string(HOSTILE_DIR) + "/plughost_hostile_data_export.so", "libglyphblit.so"),
     {"--plugins", ".", "render", "-o", "out.png", "x"},
     {"glyph plug-in ./libglyphblit.so: export 'glyphblit' is not a function"}},
    {"demo_glyph_export_is_data",
     [](const ScratchTest& t, const fs::path& dir) {
         with_copy(PAGEWARDEN_PATH, "libpagewarden.so")(t, dir);
         with_copy(std::string(HOSTILE_DIR) + "/plughost_hostile_data_export.so", "libglyphblit.so")(t, dir);
     },
     {"--plugins", ".", "demo", "-o", "out.png"},
     {"glyph plug-in ./libglyphblit.so: export 'glyphblit' is not a function"}},
    // Fonts.
    {"font_missing", nothing, render_with_font(), {"font 'font.psf' cannot be opened: No such file or directory"}},
    {"font_fifo", with_fifo("font.psf"), render_with_font(), {"font 'font.psf' is a FIFO, not a regular file"}},
    {"font_link_to_dev_zero",
     with_link("/dev/zero", "font.psf"),
     render_with_font(),
     {"font 'font.psf' is a character device, not a regular file"}},
    {"font_unreadable",
     [](const ScratchTest&, const fs::path& dir) { fs::create_directory(dir / "font.psf"); },
     render_with_font(),
     {"font 'font.psf' is a directory, not a regular file"}},
    {"font_empty", with_font({}), render_with_font(), {"font 'font.psf' is not a PSF font (bad magic"}},
    {"font_bad_magic",
     with_font({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}),
     render_with_font(),
     {"font 'font.psf' is not a PSF font (bad magic"}},
    {"font_psf1_not_8x8",
     with_font(le32(psf1(font()), 0, 0x10020436)),
     render_with_font(),
     {"font 'font.psf' has 8x16 glyphs; only 8x8 fonts can be painted"}},
    {"font_psf2_not_8x8",
     with_font(le32(psf2(font()), 28, 9)),
     render_with_font(),
     {"font 'font.psf' has 9x8 glyphs; only 8x8 fonts can be painted"}},
    {"font_psf2_glyph_size",
     with_font(le32(psf2(font()), 20, 16)),
     render_with_font(),
     {"font 'font.psf' says an 8x8 glyph takes 16 bytes"}},
    {"font_truncated_header",
     with_font(cut(psf2(font()), 20)),
     render_with_font(),
     {"font 'font.psf' is truncated: a PSF2 header is 32 bytes, the data has 20"}},
    {"font_truncated_glyphs",
     with_font(cut(psf1(font()), 1000)),
     render_with_font(),
     {"font 'font.psf' is truncated: 512 glyphs of 8 bytes"}},
    {"font_count_past_end",
     with_font(le32(psf2(font()), 16, 0x40000000)),
     render_with_font(),
     {"font 'font.psf' is truncated: 1073741824 glyphs"}},
    {"font_header_size_past_end",
     with_font(le32(psf2(font()), 8, 0xFFFFFFF0)),
     render_with_font(),
     {"font 'font.psf' is truncated:", "4294967280-byte header"}},
    {"font_unicode_table_cut",
     with_font(cut(psf2(font()), 32 + 300 * 8 + 10)),
     render_with_font(),
     {"font 'font.psf' is truncated: the Unicode table ends at glyph"}},
    {"font_gzip_truncated",
     with_font(cut(gzip(psf2(font())), 40)),
     render_with_font(),
     {"font 'font.psf' has truncated gzip data"}},
    {"font_gzip_corrupt",
     with_font(le32(gzip(psf2(font())), 30, 0xDEADBEEF)),
     render_with_font(),
     {"font 'font.psf' has corrupt gzip data"}},
    // Memory images.
    {"image_missing",
     nothing,
     {"map", "--image", "mem.bin", "--dirbase", "0"},
     {"image 'mem.bin' cannot be opened: No such file or directory"}},
    {"image_fifo",
     with_fifo("mem.bin"),
     {"map", "--image", "mem.bin", "--dirbase", "0"},
     {"image 'mem.bin' is a FIFO, not a regular file"}},
    {"image_dev_zero",
     nothing,
     {"map", "--image", "/dev/zero", "--dirbase", "0"},
     {"image '/dev/zero' is a character device, not a regular file"},
     "",
     std::nullopt,
     200},
    {"image_folder",
     with_folder("mem.bin"),
     {"walk", "--image", "mem.bin", "--dirbase", "0", "0"},
     {"image 'mem.bin' is a directory, not a regular file"}},
    // Refused by its size before a byte is read, not after reading 1 GiB.
    {"image_over_the_cap",
     with_sparse("mem.bin", uintmax_t{2} << 30),
     {"map", "--image", "mem.bin", "--dirbase", "0"},
     {"image 'mem.bin' is larger than 1073741824 bytes"},
     "",
     std::nullopt,
     200},
    {"image_without_directory",
     with_file("mem.bin", std::vector<uint8_t>(0x800)),
     {"map", "--image", "mem.bin", "--dirbase", "0x1000"},
     {"image 'mem.bin' holds only 0x00000000-0x000007ff (2048 bytes), too short for directory entry 0 at 0x00001000"}},
    // A directory entry that runs past the end is named where it starts.
    {"image_directory_across_the_end",
     with_file("mem.bin", std::vector<uint8_t>(0x20000)),
     {"map", "--image", "mem.bin", "--dirbase", "0x1fffe"},
     {"image 'mem.bin' holds only 0x00000000-0x0001ffff", "too short for directory entry 0 at 0x0001fffe"}},
    {"image_below_base",
     with_file("mem.bin", std::vector<uint8_t>(0x2000)),
     {"map", "--image", "mem.bin", "--dirbase", "0x1000", "--base", "0x8000"},
     {"image 'mem.bin' holds only 0x00008000-0x00009fff", "directory entry 0 at 0x00001000"}},
    // Numbers.
    {"number_hex_without_digits",
     nothing,
     {"map", "--image", "mem.bin", "--dirbase", "0x"},
     {"plughost map: --dirbase '0x' is not a number"}},
    {"number_junk",
     nothing,
     {"map", "--image", "mem.bin", "--dirbase", "12ab"},
     {"plughost map: --dirbase '12ab' is not a number"}},
    {"number_negative",
     nothing,
     {"map", "--image", "mem.bin", "--dirbase", "-1"},
     {"plughost map: --dirbase '-1' is not a number"}},
    {"number_too_large",
     nothing,
     {"map", "--image", "mem.bin", "--dirbase", "4294967296"},
     {"plughost map: --dirbase '4294967296' is out of range (0 to 4294967295"}},
    {"number_hex_too_large",
     nothing,
     {"walk", "--image", "mem.bin", "--dirbase", "0", "0x100000000"},
     {"plughost walk: virtual address '0x100000000' is out of range"}},
    {"number_write_data",
     nothing,
     {"walk", "--image", "mem.bin", "--dirbase", "0", "--write", "lots", "0"},
     {"plughost walk: --write 'lots' is not a number"}},
    {"walk_save_to_standard_output",
     nothing,
     {"walk", "--image", "mem.bin", "--dirbase", "0", "--save", "-", "0"},
     {"plughost walk: --save needs a file name, not -"}},
    {"demo_image_to_standard_output",
     nothing,
     {"demo", "--save-image", "-"},
     {"plughost demo: --save-image needs a file name, not -"}},
    {"demo_image_over_the_picture",
     nothing,
     {"demo", "--save-image", "x.png", "-o", "x.png"},
     {"plughost demo: -o 'x.png' and --save-image 'x.png' name the same file"}},
    {"check_report_to_standard_output",
     nothing,
     {"check", "--junit", "-"},
     {"plughost check: --junit needs a file name, not -"}},
    {"walk_read_and_flags",
     nothing,
     {"walk", "--image", "mem.bin", "--dirbase", "0", "--read", "--flags", "1", "0"},
     {"plughost walk: give one of --read, --write DATA and --flags FLAGS"}},
    {"number_columns_zero",
     nothing,
     {"render", "--columns", "0", "x"},
     {"plughost render: --columns '0' is out of range (1 to 1000)"}},
    {"number_color", nothing, {"render", "--fg", "12345", "x"}, {"plughost render: --fg '12345' is not a colour"}},
    // Output.
    {"output_folder_missing",
     nothing,
     {"render", "-o", "no/such/out.png", "x"},
     {"output 'no/such/out.png' cannot be written: No such file or directory"}},
    {"output_is_a_folder",
     [](const ScratchTest&, const fs::path& dir) { fs::create_directory(dir / "out.png"); },
     {"demo", "-o", "out.png"},
     {"output 'out.png' cannot be written: Is a directory"}},
    // Text and usage.
    {"text_not_utf8",
     nothing,
     {"render", "-o", "out.png", "-"},
     {"plughost render: standard input is not valid UTF-8 (bad byte sequence at byte 2)"},
     "ok\xc3("},
    {"stdin_a_folder",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input cannot be read: Is a directory"},
     "",
     "."},
    {"stdin_closed",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input cannot be read: Bad file descriptor"},
     "",
     ""},
    {"stdin_endless",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input is larger than 4194304 bytes"},
     "",
     "/dev/zero"},
    {"stdin_past_the_limit",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input is larger than 4194304 bytes"},
     std::string((size_t{4} << 20) + 1, '\n')},
    // One row past the most a picture holds: 83331 rows of one cell
    // inside the margin make 16,000,000 pixels or just under.
    {"text_past_the_cap",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input does not fit in one picture: at most 250000 cells"},
     lines_of('a', 83332)},
    // Within a count of cells but taller than a PNG may be.
    {"text_too_tall_for_a_png",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input does not fit in one picture"},
     lines_of('a', 124999)},
    {"text_past_the_cap_when_scaled",
     nothing,
     {"render", "--font", "builtin", "--scale", "8", "-o", "out.png", "-"},
     {"plughost render: standard input does not fit in one picture: at most 3906 cells", "--scale 8"},
     lines_of('a', 1301)},
    {"text_one_long_line",
     nothing,
     {"render", "--font", "builtin", "-o", "out.png", "-"},
     {"plughost render: standard input does not fit in one picture"},
     std::string(size_t{1} << 20, 'a')},
    {"scale_too_large",
     nothing,
     {"render", "--scale", "9", "x"},
     {"plughost render: --scale '9' is out of range (1 to 8)"}},
    {"color_unknown_name",
     nothing,
     {"render", "--bg", "bright-orange", "x"},
     {"plughost render: --bg 'bright-orange' is not a colour", "bright-"}},
    {"unknown_option",
     nothing,
     {"render", "--colour", "ff0000", "x"},
     {"plughost render: unknown option '--colour'", "plughost render --help"}},
    {"option_without_value", nothing, {"walk", "--image"}, {"plughost walk: --image needs a value"}},
    // A message names an option as it was typed, not by its other spelling.
    {"flag_given_a_value", nothing, {"demo", "--help=x"}, {"plughost demo: --help takes no value"}},
    {"option_given_twice_by_both_names",
     nothing,
     {"check", "-j", "2", "--jobs", "3"},
     {"plughost check: --jobs is given twice"}},
    {"required_option_missing", nothing, {"map", "--image", "mem.bin"}, {"plughost map: --dirbase ADDR is required"}},
    {"unknown_command", nothing, {"paint"}, {"plughost: unknown command 'paint'"}},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput. Without it a failure would print the struct's raw bytes.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

// The scratch folder and its listing come from ScratchTest, the table row from WithParamInterface.
class BadInputTest : public ScratchTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, OneLineOnStandardErrorAndNothingLeftBehind) {
    const BadInput& c = GetParam();
    c.setup(*this, dir);
    const std::vector<std::string> before = files();
    const ToolRun run =
        !c.input_from
            ? run_plughost(dir, c.args, c.input, kBoundSeconds)
            : run_plughost_reading(dir, c.args,
                                   c.input_from->empty() ? std::nullopt : std::optional<fs::path>(dir / *c.input_from),
                                   kBoundSeconds);
    ASSERT_FALSE(run.overran) << "still running after " << kBoundSeconds << " s";
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    if (c.most_resident_mib) {
        EXPECT_LT(run.max_rss_kb, c.most_resident_mib * 1024) << "held " << run.max_rss_kb << " KiB";
    }
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = run.err_lines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // Every error line starts with the tool and the command it was for.
    std::string prefix = "plughost: ";
    for (const std::string& arg : c.args) {
        if (arg == "demo" || arg == "render" || arg == "map" || arg == "walk" || arg == "check") {
            prefix = "plughost " + arg + ": ";
            break;
        }
    }
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    // Once: a message that brings a prefix of its own does not repeat it.
    EXPECT_EQ(lines[0].find("plughost: ", 1), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(prefix, 1), std::string::npos) << lines[0];
    for (const std::string& part : c.message) {
        EXPECT_NE(lines[0].find(part), std::string::npos) << "wanted: " << part << "\n   got: " << lines[0];
    }
    EXPECT_EQ(files(), before);
}

std::string case_name(const ::testing::TestParamInfo<BadInput>& param) { return param.param.name; }

// Makes one test for each row, with names ending like
// BadInputTest.OneLineOnStandardErrorAndNothingLeftBehind/font_empty, so a single row can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Kinds, BadInputTest, ::testing::ValuesIn(kCases), case_name);

// The system, not the input: with too few descriptors for a check's pipes,
// check says so on one line with its prefix once, and exits 3, not 2, so
// that a script can tell "try again" from "fix the input".
TEST_F(ScratchTest, AResourceThatRunsOutIsNotBadInput) {
    if (const char* preload = std::getenv("LD_PRELOAD");
        preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos) {
        GTEST_SKIP() << "Valgrind needs descriptors of its own";
    }
    const ToolRun run =
        run_tool_in_shell(dir, "ulimit -n 8 && exec '" PLUGHOST_PATH "' check --only dirbase-lanes,empty-glyph");
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = run.err_lines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0], "plughost check: cannot make a pipe: " + std::string(std::strerror(EMFILE)) +
                            " (a system resource ran out, not a fault of the input: free some or raise the limit, "
                            "and try again)");
}

}  // namespace
}  // namespace plughost::test
