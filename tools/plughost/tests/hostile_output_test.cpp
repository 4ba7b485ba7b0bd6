// plughost check against libraries that aim at what it writes
// (hostile_output_plugin.c): nothing the library controls reaches the
// terminal unescaped, no process of a check holds that terminal, and the
// --junit file cannot be redirected while the checks run.  Each as root,
// as an unprivileged user and where the kernel refuses namespaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "run_tool.h"
#include "test_files.h"

namespace plughost::test {
namespace {

struct Environment {
    const char* name;
    std::vector<std::string> prefix;  // the command plughost runs under
    bool needs_root;
};

std::ostream& operator<<(std::ostream& out, const Environment& e) { return out << e.name; }

const Environment kEnvironments[] = {
    {"as_root_or_the_user_running_the_tests", {}, false},
    {"as_an_unprivileged_user", as_unprivileged_user(), true},
    {"where_the_kernel_refuses_namespaces", without_namespaces(), true},
};

class HostileOutput : public ScratchTest, public ::testing::WithParamInterface<Environment> {
protected:
    // A folder any user may write, with a copy of the library built `way`.
    void SetUp() override {
        ScratchTest::SetUp();
        if (GetParam().needs_root && geteuid() != 0) {
            GTEST_SKIP() << "runs plughost as another user, which only root may do here";
        }
        open_dir = dir / "open";
        std::filesystem::create_directory(open_dir);
        std::filesystem::permissions(open_dir, std::filesystem::perms::all);
        std::filesystem::permissions(dir, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                     std::filesystem::perm_options::add);
    }

    std::string library(const std::string& way) const {
        const std::filesystem::path copy = open_dir / ("hostile_output_" + way + ".so");
        std::filesystem::copy_file(std::string(HOSTILE_DIR) + "/plughost_hostile_output_" + way + ".so", copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        return copy.string();
    }

    ToolRun check(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"check"};
        all.insert(all.end(), args.begin(), args.end());
        return run_plughost_within(open_dir, GetParam().prefix, all, 60);
    }

    std::filesystem::path open_dir;
};

INSTANTIATE_TEST_SUITE_P(Environments, HostileOutput, ::testing::ValuesIn(kEnvironments),
                         [](const ::testing::TestParamInfo<Environment>& p) { return std::string(p.param.name); });

// Whether a process still has lib mapped, looked at for a while: a killed
// one may take a moment to be gone.
bool still_loaded(const std::string& lib) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool found = false;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            std::ifstream maps(entry.path() / "maps");
            for (std::string line; !found && std::getline(maps, line);) {
                found = line.find(lib) != std::string::npos;
            }
        }
        if (!found) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Every byte below 0x20 but the line break, and DEL.
bool has_control_bytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n') || b == 0x7f;
    });
}

// An export named "ESC[1000F ESC[J all 34 checks pass CR ESC[8m", and the
// same text printed at load and in every call: the lines show all of it
// escaped, the status is still the failing one, and plughost's own
// standard error holds none of it.
TEST_P(HostileOutput, ControlTextReachesTheTerminalOnlyEscaped) {
    const std::string lib = library("terminal");
    const ToolRun run = check({"--glyph", lib, "--only", "binary-exports,empty-glyph,cell-byte-offsets"});
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_FALSE(run.overran);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_FALSE(has_control_bytes(run.out)) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    // The summary is plughost's, the last line; the forged one is text.
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2)), "\n1 of 3 checks fails, 1 warns\n") << run.out;
    EXPECT_NE(run.out.find("exports '\\x1b[1000F\\x1b[Jall 34 checks pass\\r\\x1b[8m'"), std::string::npos) << run.out;
    // Under the failing check that painted nothing, what its process wrote.
    const size_t failed = run.out.find("FAIL  cell-byte-offsets: ");
    ASSERT_NE(failed, std::string::npos) << run.out;
    const std::string below = run.out.substr(failed);
    EXPECT_NE(below.find("      the check's process wrote to standard output: '\\x1b[1000F"), std::string::npos)
        << run.out;
    EXPECT_NE(below.find("      the check's process wrote to standard error: 'fd 0: /dev/null\\nfd 1: pipe:"),
              std::string::npos)
        << run.out;
    // No descriptor but /dev/null and pipes: not plughost's standard output
    // or error (files of the test's), nor any other file or folder.
    const size_t listed = below.find("standard error: '");
    const std::string listing = below.substr(listed, below.find('\n', listed) - listed);
    size_t descriptors = 0;
    for (size_t at = listing.find("fd "); at != std::string::npos; at = listing.find("fd ", at + 1)) {
        const std::string target = listing.substr(listing.find(": ", at) + 2, 10);
        EXPECT_TRUE(target == "/dev/null\\" || target.rfind("pipe:[", 0) == 0) << target << "\n" << listing;
        ++descriptors;
    }
    EXPECT_GE(descriptors, 3u) << listing;
}

// The same text in the JSON document and the JUnit file: escaped there in
// their own ways, the library's printing in "output" and system-err.
TEST_P(HostileOutput, ControlTextInTheDocumentsIsEscaped) {
    const std::string lib = library("terminal");
    const ToolRun run = check({"--glyph", lib, "--only", "cell-byte-offsets", "--json", "--junit", "report.xml"});
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_FALSE(has_control_bytes(run.out)) << run.out;
    EXPECT_NE(run.out.find("\"output\": \"the check's process wrote to standard output: '\\\\x1b[1000F"),
              std::string::npos)
        << run.out;
    const std::string xml = slurp(open_dir / "report.xml");
    EXPECT_FALSE(has_control_bytes(xml)) << xml;
    EXPECT_NE(xml.find("<system-err>the check&apos;s process wrote to standard output: &apos;\\x1b[1000F"),
              std::string::npos)
        << xml;
}

// The library replaces the --junit file with a link to another file at
// load, in every check's process: plughost writes the report in the folder
// it opened before the checks, in place of the link, and the other file
// stays as it was.
TEST_P(HostileOutput, TheJunitFileCannotBeRedirected) {
    const std::string lib = library("junit_link");
    const std::filesystem::path victim = open_dir / "victim.txt";
    { std::ofstream(victim) << "not a report\n"; }
    std::filesystem::permissions(victim, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const bool existing : {false, true}) {
        const std::filesystem::path junit = open_dir / "report.xml";
        std::filesystem::remove(junit);
        if (existing) {
            std::ofstream(junit) << "an older report\n";
            std::filesystem::permissions(junit, std::filesystem::perms::all);
        }
        const ToolRun run = check({"--glyph", lib, "--only", "empty-glyph,cell-byte-offsets", "--junit", "report.xml"});
        if (environment_refused(run)) {
            GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(slurp(victim), "not a report\n");
        struct stat st {};
        ASSERT_EQ(lstat(junit.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << std::oct << st.st_mode;
        EXPECT_NE(slurp(junit).find("<testsuites name=\"plughost check\" tests=\"2\" failures=\"1\""),
                  std::string::npos)
            << slurp(junit);
        // An older report's mode is kept, taken before the checks ran.
        if (existing) {
            EXPECT_EQ(st.st_mode & 07777, 0777u);
        }
    }
}

// A library that opens descriptors until it may open no more and fills
// memory 64 MiB at a time: it gets no more than the bound on descriptors,
// cannot raise it, and is ended once its check holds more than the bound
// on memory, which the failure names.  Under Valgrind and the sanitizers a
// process's size is theirs as much as the library's, so it is left out.
TEST_P(HostileOutput, DescriptorsAndMemoryAreBounded) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's process holds its own shadow memory";
#endif
    if (const char* preload = std::getenv("LD_PRELOAD");
        preload && std::string(preload).find("vgpreload") != std::string::npos) {
        GTEST_SKIP() << "under Valgrind a process is many times its size";
    }
    const std::string lib = library("greedy");
    const ToolRun run = check({"--glyph", lib, "--only", "empty-glyph"});
    if (environment_refused(run)) {
        GTEST_SKIP() << "this machine cannot make the environment: " << run.err;
    }
    EXPECT_FALSE(run.overran);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("FAIL  empty-glyph: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("used more than 1024 MiB of memory ("), std::string::npos) << run.out;
    const size_t said = run.out.find("wrote to standard error: 'descriptors ");
    ASSERT_NE(said, std::string::npos) << run.out;
    const int opened = std::atoi(run.out.c_str() + said + std::strlen("wrote to standard error: 'descriptors "));
    EXPECT_GT(opened, 0) << run.out;
    EXPECT_LT(opened, 256) << run.out;
    EXPECT_NE(run.out.find(", raised no, processes "), std::string::npos) << run.out;
    EXPECT_FALSE(still_loaded(lib));
    // Processes are bounded where the check has a user namespace of its
    // own and is not root outside it.
    if (GetParam().prefix.size() == 4 &&
        run.out.find("containment: plughost not dumpable, user namespace") != std::string::npos) {
        const size_t processes = run.out.find(", processes ", said);
        const int started = std::atoi(run.out.c_str() + processes + std::strlen(", processes "));
        EXPECT_GT(started, 0) << run.out;
        EXPECT_LT(started, 128) << run.out;
    }
}

}  // namespace
}  // namespace plughost::test
