// The PE reader refuses what is not a whole PE file, saying why, rather
// than handing the DLL checks an empty table that would pass them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "objfile/pe_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PeReader : public ::testing::Test {
protected:
    void TearDown() override { fs::remove(scratch_); }
    std::string write(const std::vector<char>& bytes) {
        std::ofstream(scratch_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return scratch_.string();
    }
    fs::path scratch_ =
        fs::temp_directory_path() / ("pe-reader-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dll");
};

TEST_F(PeReader, RefusesAMissingFile) {
    std::string error;
    EXPECT_FALSE(objfile::read_pe_file("/nonexistent/pagewarden.dll", &error));
    EXPECT_NE(error.find("/nonexistent/pagewarden.dll"), std::string::npos) << error;
}

TEST_F(PeReader, RefusesAnElfLibrary) {
    std::string error;
    EXPECT_FALSE(objfile::read_pe_file(LINUX_PLUGIN_PATH, &error));
    EXPECT_NE(error.find("not a PE file"), std::string::npos) << error;
}

TEST_F(PeReader, RefusesEveryTruncationOfARealDll) {
    const std::vector<char> dll = file_bytes(WINDOWS_X64_PLUGIN_DIR "/pagewarden.dll");
    ASSERT_GT(dll.size(), 4096u);
    std::string error;
    ASSERT_TRUE(objfile::read_pe_file(write(dll), &error)) << error;
    // Cuts through the headers, the section table and the tables' bytes.
    for (size_t size = 0; size < dll.size(); size += size < 1024 ? 7 : 509) {
        const std::vector<char> cut(dll.begin(), dll.begin() + static_cast<std::ptrdiff_t>(size));
        const auto image = objfile::read_pe_file(write(cut), &error);
        if (image) {
            // Only a cut past every table it reads may still parse, and then
            // it must have read them whole.
            EXPECT_EQ(image->exported_names, (std::vector<std::string>{"eZ80cpummuki", "eZ80cpummuki_init"}))
                << "cut at " << size;
            EXPECT_FALSE(image->imported_dlls.empty()) << "cut at " << size;
        } else {
            EXPECT_FALSE(error.empty()) << "cut at " << size;
        }
    }
}

}  // namespace
