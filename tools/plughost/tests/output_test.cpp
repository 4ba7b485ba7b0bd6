// Where render's picture goes: whatever the output name stands for is
// written, never replaced by something else.  A regular file keeps its
// mode, a link keeps pointing at its target, a hard link keeps its two
// names, a FIFO stays a FIFO, the longest valid name works, "-" is standard
// output, and a run that fails leaves an existing file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

namespace fs = std::filesystem;

bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

struct stat status_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

struct OutputCase {
    const char* name;
    std::function<void(const fs::path& dir)> setup;
    std::string output;
    std::function<void(const fs::path& dir)> check;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

const std::string kLongName = std::string(251, 'n') + ".png";  // 255 bytes, the longest a name can be

const OutputCase kCases[] = {
    {"new_file", [](const fs::path&) {}, "out.png",
     [](const fs::path& dir) {
         EXPECT_TRUE(is_png(slurp(dir / "out.png")));
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(status_of(dir / "out.png").st_mode & 07777, 0666 & ~mask);
     }},
    {"private_file_stays_private",
     [](const fs::path& dir) {
         std::ofstream(dir / "out.png") << "old";
         chmod((dir / "out.png").c_str(), 0600);
     },
     "out.png",
     [](const fs::path& dir) {
         EXPECT_TRUE(is_png(slurp(dir / "out.png")));
         EXPECT_EQ(status_of(dir / "out.png").st_mode & 07777, 0600u);
     }},
    {"symlink_is_followed",
     [](const fs::path& dir) {
         std::ofstream(dir / "target.png") << "old";
         fs::create_symlink("target.png", dir / "link.png");
     },
     "link.png",
     [](const fs::path& dir) {
         EXPECT_TRUE(S_ISLNK(status_of(dir / "link.png").st_mode));
         EXPECT_TRUE(is_png(slurp(dir / "target.png")));
     }},
    {"dangling_symlink_makes_its_target",
     [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub/made.png", dir / "link.png");
     },
     "link.png",
     [](const fs::path& dir) {
         EXPECT_TRUE(S_ISLNK(status_of(dir / "link.png").st_mode));
         EXPECT_TRUE(is_png(slurp(dir / "sub" / "made.png")));
     }},
    {"hard_link_keeps_both_names",
     [](const fs::path& dir) {
         std::ofstream(dir / "out.png") << "old";
         fs::create_hard_link(dir / "out.png", dir / "other.png");
     },
     "out.png",
     [](const fs::path& dir) {
         EXPECT_EQ(status_of(dir / "out.png").st_nlink, 2u);
         EXPECT_TRUE(is_png(slurp(dir / "other.png")));
         EXPECT_EQ(slurp(dir / "other.png"), slurp(dir / "out.png"));
     }},
    {"longest_valid_name", [](const fs::path&) {}, kLongName,
     [](const fs::path& dir) { EXPECT_TRUE(is_png(slurp(dir / kLongName))); }},
};

class OutputTarget : public ScratchTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTarget, IsWrittenNotReplaced) {
    const OutputCase& c = GetParam();
    c.setup(dir);
    const ToolRun run = run_plughost(dir, {"render", "--font", "builtin", "-o", c.output, "hi"});
    ASSERT_EQ(run.status, 0) << run.err;
    c.check(dir);
    // No temporary file is left beside the output.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find("plughost-"), std::string::npos) << entry.path();
    }
}

std::string case_name(const ::testing::TestParamInfo<OutputCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, OutputTarget, ::testing::ValuesIn(kCases), case_name);

using Output = ScratchTest;

TEST_F(Output, AFifoIsWrittenIntoAndStaysAFifo) {
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Both ends are held open here, so plughost neither waits for a reader
    // nor can a broken run hang the test: its small picture fits in the
    // pipe's buffer, and a FIFO replaced by a file leaves the pipe empty.
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = open((dir / "pipe").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const ToolRun run = run_plughost(dir, {"render", "--font", "builtin", "-o", "pipe", "hi"});
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    close(writer);
    close(reader);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GT(n, 0) << "nothing came through the FIFO";
    EXPECT_TRUE(is_png(std::string(buffer, static_cast<size_t>(n))));
    EXPECT_TRUE(S_ISFIFO(status_of(dir / "pipe").st_mode));
}

TEST_F(Output, DashIsStandardOutputAndTheReportGoesToStandardError) {
    const ToolRun run = run_plughost(dir, {"render", "--font", "builtin", "-o", "-", "hi"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_png(run.out));
    EXPECT_NE(run.err.find("into standard output"), std::string::npos) << run.err;
    EXPECT_TRUE(files().empty());
}

// A picture is bytes for a file or a pipe: onto a terminal it is refused,
// before any work, with one line saying so, and nothing reaches the
// terminal.
TEST_F(Output, DashOnATerminalIsRefused) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const std::string side = ptsname(terminal);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"render", "--font", "builtin", "-o", "-", "hi"}, {"demo", "-o", "-"}}) {
        const ToolRun run = run_plughost_io(dir, args, std::nullopt, side);
        EXPECT_EQ(run.status, 2) << args[0];
        ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("plughost " + args[0] + ": -o -: standard output is a terminal", 0), 0u) << run.err;
        char buffer[256];
        const int flags = fcntl(terminal, F_GETFL);
        fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
        EXPECT_LE(read(terminal, buffer, sizeof buffer), 0) << "bytes reached the terminal";
    }
    close(terminal);
    EXPECT_TRUE(files().empty());
}

TEST_F(Output, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner to see it kept";
    }
    write("out.png", std::string("old"));
    ASSERT_EQ(chown((dir / "out.png").c_str(), 12345, 23456), 0);
    const ToolRun run = run_plughost(dir, {"render", "--font", "builtin", "-o", "out.png", "hi"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_png(slurp(dir / "out.png")));
    EXPECT_EQ(status_of(dir / "out.png").st_uid, 12345u);
    EXPECT_EQ(status_of(dir / "out.png").st_gid, 23456u);
}

TEST_F(Output, AFailedRunLeavesTheOldFileAsItWas) {
    write("out.png", std::string("old picture"));
    const ToolRun run = run_plughost(dir, {"render", "--font", "missing.psf", "-o", "out.png", "hi"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(slurp(dir / "out.png"), "old picture");
    EXPECT_EQ(files(), std::vector<std::string>{"out.png"});
}

}  // namespace
}  // namespace plughost::test
