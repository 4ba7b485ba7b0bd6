// Where render's picture goes: whatever the output name stands for is
// written, never replaced by something else.  A regular file keeps its
// mode, a link keeps pointing at its target, a hard link keeps its two
// names, a FIFO stays a FIFO, the longest valid name works, "-" is standard
// output, and a run that fails leaves an existing file as it was.
//
// The outputs of one run together: two names for one file are refused
// before anything is written, an output that fails leaves the others as
// they were, and an ending signal leaves no temporary file.  Standard
// output and error: a reader that has gone ends plughost quietly, by
// SIGPIPE; one that cannot be written is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "run_tool.h"
#include "test_files.h"

extern char** environ;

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

// walk --save hands the set its image without a copy: what reaches the
// FIFO at commit must still be the image.
TEST_F(Output, WalkSavesItsImageIntoAFifo) {
    std::string image(8192, '\0');
    for (size_t i = 0x100; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + 1);
    }
    write("mem.bin", image);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = open((dir / "pipe").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const ToolRun run = run_plughost(dir, {"walk", "--image", "mem.bin", "--dirbase", "0", "--save", "pipe", "0"});
    std::string got(image.size() + 1, '\0');
    const ssize_t n = read(reader, got.data(), got.size());
    close(writer);
    close(reader);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(n, static_cast<ssize_t>(image.size()));
    got.resize(image.size());
    EXPECT_EQ(got, image);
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

// Each file in dir (not in its folders) with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        found[entry.path().filename().string()] = entry.is_regular_file() ? slurp(entry.path()) : "(not a file)";
    }
    return found;
}

bool holds_temporary(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(".plughost-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Two names of one file, -o the first and --save-image the second.
struct AliasCase {
    const char* name;
    std::function<void(const fs::path& dir)> setup;
    std::string png, image;
};

void PrintTo(const AliasCase& c, std::ostream* out) { *out << c.name; }

void make_keep(const fs::path& dir) { std::ofstream(dir / "keep.png") << "old picture"; }

const AliasCase kAliases[] = {
    {"dot_slash", make_keep, "keep.png", "./keep.png"},
    {"symbolic_link",
     [](const fs::path& dir) {
         make_keep(dir);
         fs::create_symlink("keep.png", dir / "link.png");
     },
     "keep.png", "link.png"},
    {"hard_link",
     [](const fs::path& dir) {
         make_keep(dir);
         fs::create_hard_link(dir / "keep.png", dir / "hard.png");
     },
     "hard.png", "keep.png"},
    {"through_the_parent", [](const fs::path& dir) { fs::create_directory(dir / "sub"); }, "new.png", "sub/../new.png"},
    {"a_link_to_a_file_still_to_be_made", [](const fs::path& dir) { fs::create_symlink("new.png", dir / "link.png"); },
     "link.png", "new.png"},
    {"a_linked_folder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_directory_symlink("sub", dir / "linked");
     },
     "sub/new.png", "linked/new.png"},
    {"standard_output_by_name", [](const fs::path&) {}, "-", "/dev/stdout"},
};

class OneFileTwice : public ScratchTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(OneFileTwice, IsRefusedWithNothingWritten) {
    const AliasCase& c = GetParam();
    c.setup(dir);
    const std::map<std::string, std::string> before = contents(dir);
    const ToolRun run = run_plughost(dir, {"demo", "-o", c.png, "--save-image", c.image});
    EXPECT_EQ(run.status, 2);
    ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
    EXPECT_EQ(run.err_lines()[0].rfind(
                  "plughost demo: -o '" + c.png + "' and --save-image '" + c.image + "' name the same file", 0),
              0u)
        << run.err;
    EXPECT_EQ(contents(dir), before);
    if (fs::exists(dir / "sub")) {
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
    EXPECT_TRUE(run.out.empty());
}

std::string alias_name(const ::testing::TestParamInfo<AliasCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Aliases, OneFileTwice, ::testing::ValuesIn(kAliases), alias_name);

TEST_F(Output, ALaterOutputThatFailsLeavesTheEarlierFileAsItWas) {
    make_keep(dir);
    const ToolRun run = run_plughost(dir, {"demo", "-o", "keep.png", "--save-image", "/dev/full"});
    EXPECT_EQ(run.status, 2);
    ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("'/dev/full' cannot be written"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(dir / "keep.png"), "old picture");
    EXPECT_EQ(files(), std::vector<std::string>{"keep.png"});
}

// plughost started with standard output on out_fd and standard error into
// err, and the ending signals at their default actions, unblocked, whatever
// the test's runner left them at (a shell ignores SIGINT in what it starts
// in the background).
pid_t start_plughost(const fs::path& dir, const std::vector<std::string>& args, int out_fd, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        sigaddset(&defaults, sig);
    }
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> text{PLUGHOST_PATH};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, PLUGHOST_PATH, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(started, 0);
    return started == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class EndingSignal : public ScratchTest, public ::testing::WithParamInterface<int> {};

// The image goes to a FIFO that nobody opens to read, so plughost stops
// there for good: after the picture's temporary file is written, and
// before it could be renamed.  The signal then finds the temporary file
// there whenever it comes.
TEST_P(EndingSignal, LeavesNoTemporaryFile) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer runs a program's handler only once the interrupted
    // call returns to it, and plughost's open() of the FIFO never does.
    GTEST_SKIP() << "ThreadSanitizer holds the handler of a signal that comes during a blocked open()";
#endif
    const int sig = GetParam();
    make_keep(dir);
    ASSERT_EQ(mkfifo((dir / "nobody-reads").c_str(), 0600), 0);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = start_plughost(dir, {"demo", "-o", "keep.png", "--save-image", "nobody-reads"}, out,
                                     dir.parent_path() / (dir.filename().string() + ".err"));
    close(out);
    ASSERT_GT(pid, 0);
    // The bound is for a broken build only: a working one stops at the FIFO.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds_temporary(dir) && slurp(dir / "keep.png") == "old picture" &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool held = holds_temporary(dir);
    kill(pid, sig);
    // Bounded too, so that a build whose handler never runs fails here
    // rather than hanging the suite.
    int status = 0;
    const auto killed_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > killed_by) {
            kill(pid, SIGKILL);
            wait_for(pid);
            FAIL() << "plughost did not end within 30 s of the signal";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(held) << "no temporary file while the image was waiting to be written";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(holds_temporary(dir));
    EXPECT_EQ(slurp(dir / "keep.png"), "old picture");
}

std::string signal_name(const ::testing::TestParamInfo<int>& param) {
    return param.param == SIGINT ? "SIGINT" : param.param == SIGTERM ? "SIGTERM" : "SIGHUP";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), signal_name);

// A command whose standard output's reader goes away after reading
// `lines` lines: it ends by SIGPIPE, says nothing and leaves no file.
struct ClosedPipeCase {
    const char* name;
    std::vector<std::string> args;
    int lines;  // read before closing; 0: closed from the start
};

void PrintTo(const ClosedPipeCase& c, std::ostream* out) { *out << c.name; }

const std::string kHangingMmu = std::string(HOSTILE_DIR) + "/plughost_hostile_hang_in_call.so";

const ClosedPipeCase kClosedPipes[] = {
    // As check | head -1: the heading is read, and the reader has gone
    // when the check's line comes, a second later, while the check's
    // process is still being ended.
    {"check_while_checks_run", {"check", "--mmu", kHangingMmu, "--only", "dirbase-at-load", "--timeout", "1"}, 1},
    {"check_json", {"check", "--mmu", PAGEWARDEN_PATH, "--only", "dirbase-at-load", "--json"}, 0},
    {"render_report", {"render", "--font", "builtin", "-o", "out.png", "hi"}, 0},
    {"demo_picture_beside_an_image", {"demo", "-o", "-", "--save-image", "image.mem"}, 0},
};

class ClosedPipe : public ScratchTest, public ::testing::WithParamInterface<ClosedPipeCase> {};

TEST_P(ClosedPipe, EndsQuietlyBySigpipe) {
    const ClosedPipeCase& c = GetParam();
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    if (c.lines == 0) {
        close(ends[0]);
    }
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    const pid_t pid = start_plughost(dir, c.args, ends[1], err);
    close(ends[1]);
    ASSERT_GT(pid, 0);
    if (c.lines > 0) {
        int seen = 0;
        char byte = 0;
        while (seen < c.lines && read(ends[0], &byte, 1) == 1) {
            seen += byte == '\n';
        }
        close(ends[0]);
    }
    const int status = wait_for(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
        << (WIFEXITED(status) ? "exited " + std::to_string(WEXITSTATUS(status)) : "signal") << ": " << slurp(err);
    EXPECT_EQ(slurp(err), "");
    EXPECT_TRUE(files().empty() || c.args[0] == "render") << ::testing::PrintToString(files());
    EXPECT_FALSE(holds_temporary(dir));
}

std::string closed_pipe_name(const ::testing::TestParamInfo<ClosedPipeCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Commands, ClosedPipe, ::testing::ValuesIn(kClosedPipes), closed_pipe_name);

// Standard output or error on a full disk: the run fails, with the one
// line where standard error can take it.
struct FullStreamCase {
    const char* name;
    std::vector<std::string> args;
    bool error_full;  // standard error on /dev/full, else standard output
};

void PrintTo(const FullStreamCase& c, std::ostream* out) { *out << c.name; }

const FullStreamCase kFullStreams[] = {
    {"check_lines", {"check", "--mmu", PAGEWARDEN_PATH, "--only", "dirbase-at-load"}, false},
    {"check_json", {"check", "--mmu", PAGEWARDEN_PATH, "--only", "dirbase-at-load", "--json"}, false},
    {"check_json_in_process",
     {"check", "--mmu", PAGEWARDEN_PATH, "--only", "dirbase-at-load", "--json", "--in-process"},
     false},
    {"render_picture", {"render", "--font", "builtin", "-o", "-", "hi"}, false},
    {"render_report_on_standard_error", {"render", "--font", "builtin", "-o", "-", "hi"}, true},
    {"demo_account_on_standard_error", {"demo", "-o", "-"}, true},
};

class FullStream : public ScratchTest, public ::testing::WithParamInterface<FullStreamCase> {};

TEST_P(FullStream, FailsTheRun) {
    const FullStreamCase& c = GetParam();
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    const int out = open(c.error_full ? "/dev/null" : "/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const pid_t pid = start_plughost(dir, c.args, out, c.error_full ? fs::path("/dev/full") : err);
    close(out);
    ASSERT_GT(pid, 0);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    if (!c.error_full) {
        const std::string said = slurp(err);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("standard output cannot be written"), std::string::npos) << said;
        // The command's prefix, once, as on every other error line.
        const std::string prefix = "plughost " + c.args[0] + ": ";
        EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
        EXPECT_EQ(said.find("plughost", 1), std::string::npos) << said;
    }
}

std::string full_stream_name(const ::testing::TestParamInfo<FullStreamCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Streams, FullStream, ::testing::ValuesIn(kFullStreams), full_stream_name);

}  // namespace
}  // namespace plughost::test
