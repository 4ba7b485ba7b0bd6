// The PNG writer that Windows builds use, framed by hand on zlib, run here
// on Linux and read back with libpng: every pixel of pictures of awkward
// sizes must come back as the frame buffer held it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <unistd.h>

#include "test_files.h"
#include "tools/common/cli/failure.h"
#include "tools/common/picture/png_writer.h"

namespace {

namespace fs = std::filesystem;

// Random frames go through write_png into a temporary file and come back through read_png, and
// each pixel is compared with the bytes it was made from. The parameterized fixture owns the
// file's path and removes it after the test. Separate tests cover refusals, where write_png must
// throw a Failure whose text names the output.
struct Size {
    int32_t width, height;
};

class ZlibPngWriter : public ::testing::TestWithParam<Size> {
protected:
    void TearDown() override { fs::remove(path_); }
    // The process id and the size keep concurrent runs and different cases from sharing a file.
    fs::path path_ =
        fs::temp_directory_path() / ("png-zlib-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam().width) +
                                     "x" + std::to_string(GetParam().height) + ".png");
};

TEST_P(ZlibPngWriter, LibpngReadsBackEveryPixel) {
    const auto [width, height] = GetParam();
    plughost::FrameBuffer frame(width, height, 0);
    // Seeding from the size gives the same bytes on every run, so a failure can be repeated: 3 x 2
    // seeds with 3 * 7919 + 2 = 23759.
    std::mt19937 random(static_cast<uint32_t>(width * 7919 + height));
    for (uint8_t& byte : frame.pixels) {
        byte = static_cast<uint8_t>(random());
    }
    plughost::write_png(path_.string(), frame);

    const plughost::test::Picture picture = plughost::test::read_png(path_);
    // The loops below index the picture by the frame's sides, so a wrong size must end the test
    // here.
    ASSERT_EQ(picture.width, static_cast<uint32_t>(width));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(height));
    // Both loops stop at five mismatches, so a wholly wrong picture doesn't flood the log.
    int wrong = 0;
    for (int32_t y = 0; y < height && wrong < 5; ++y) {
        for (int32_t x = 0; x < width && wrong < 5; ++x) {
            // Memory row 0 is the bottom row; bytes are blue, green, red.
            const size_t at =
                (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
            // In a 3 x 2 frame the top left pixel is at ((2 - 1 - 0) * 3 + 0) * 3 = 9, with blue
            // at 9, green at 10 and red at 11.
            const uint8_t* p = frame.pixels.data() + at;
            const uint32_t want = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            const uint32_t got = picture.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            if (got != want) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << want;
                ++wrong;
            }
        }
    }
}

std::string size_name(const ::testing::TestParamInfo<Size>& size) {
    return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
}

// Sides that differ also show a swap of width and height, which a square picture could hide.
INSTANTIATE_TEST_SUITE_P(Sizes, ZlibPngWriter,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{8, 8}, Size{80, 24}, Size{641, 479}),
                         size_name);

TEST(ZlibPngWriterErrors, AnUnwritableFolderIsNamed) {
    plughost::FrameBuffer frame(8, 8, 0x123456);
    try {
        plughost::write_png("/nonexistent-folder/picture.png", frame);
        FAIL() << "wrote into a folder that does not exist";
    } catch (const plughost::Failure& e) {
        EXPECT_NE(std::string(e.what()).find("'/nonexistent-folder/picture.png'"), std::string::npos) << e.what();
    }
}

// A frame no encoder may be handed: refused with the output's name and
// the reason, and no file left behind.
TEST(ZlibPngWriterErrors, AFrameWithoutItsPixelsIsRefused) {
    struct Case {
        const char* name;
        int32_t width, height;
        ptrdiff_t pixels_off_by;  // bytes taken from (or added to) the buffer
        const char* said;
    };
    const Case cases[] = {
        {"no_columns", 0, 5, 0, "the picture is 0 x 5 pixels; PNG needs at least one on each side"},
        {"no_rows", 4, 0, 0, "the picture is 4 x 0 pixels; PNG needs at least one on each side"},
        {"short_buffer", 4, 3, -1, "the frame buffer holds 35 bytes, not the 36 of its sides"},
        {"long_buffer", 4, 3, 3, "the frame buffer holds 39 bytes, not the 36 of its sides"},
    };
    const fs::path path = fs::temp_directory_path() / ("png-zlib-refused-" + std::to_string(::getpid()) + ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plughost::FrameBuffer frame(c.width, c.height, 0);
        // The sum is signed so that an offset can shorten the buffer: 4 x 3 needs 36 bytes, and -1
        // leaves 35.
        frame.pixels.resize(static_cast<size_t>(static_cast<ptrdiff_t>(frame.pixels.size()) + c.pixels_off_by));
        try {
            plughost::write_png(path.string(), frame);
            // Unlike FAIL, this doesn't return, so the file check and the remaining cases still
            // run.
            ADD_FAILURE() << "encoded a frame it cannot read";
        } catch (const plughost::Failure& e) {
            EXPECT_EQ(std::string(e.what()), "output '" + path.string() + "' cannot be encoded: " + c.said);
        }
        // The cases share one path, so checking after each ties a leftover file to the case that
        // made it.
        EXPECT_FALSE(fs::exists(path));
    }
}

}  // namespace
