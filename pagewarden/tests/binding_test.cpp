// The plug-in's behaviour around binding: its state at load, and accesses
// while the host has bound no bus function or no fault function.  Each test
// loads its own copy of the library, so it starts from the load-time state.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <unistd.h>

#include "contract/checks.h"
#include "hostkit/plugin_library.h"
#include "hostkit/recording_host.h"

namespace {

using hostkit::Event;
using hostkit::Trace;

class FreshPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader hands out one instance per file; a copy under another
        // name is a new instance with its state at load.
        namespace fs = std::filesystem;
        copy_ = fs::temp_directory_path() / ("pagewarden-fresh-" + std::to_string(std::random_device{}()) + "-" +
                                             std::to_string(::getpid()) + ".so");
        fs::copy_file(PAGEWARDEN_PATH, copy_, fs::copy_options::overwrite_existing);
        std::string error;
        ASSERT_TRUE(contract::load_mmu(copy_.string(), &plugin_, &error)) << error;
        mmu_ = plugin_.exports;
    }
    void TearDown() override {
        plugin_ = {};
        std::filesystem::remove(copy_);
    }

    uint32_t dirbase() { return contract::read_dirbase(mmu_); }

    // Directory at 0x1000 mapping 0x00c03000 to the frame 0x40000000,
    // readable and writable, with the accessed bit already set.
    static void map_one_page(hostkit::RecordingHost& host) {
        host.memory.write32(0x100C, 0x00002C01);
        host.memory.write32(0x2C0C, 0x40000017);
    }

    std::filesystem::path copy_;
    contract::LoadedMmu plugin_;
    contract::MmuExports mmu_;
};

TEST_F(FreshPlugin, StartsWithDirbaseZeroAndNothingBound) {
    hostkit::RecordingHost host;  // would record any call the plug-in made
    EXPECT_EQ(dirbase(), 0u);
    for (uint32_t flags : {ACC_READ, 0u, 0xFFFFFFFDu}) {
        EXPECT_EQ(mmu_.access(0x00C03456, 0x12, flags), 0u) << "flags " << flags;
    }
    EXPECT_EQ(host.trace, Trace{});
}

TEST_F(FreshPlugin, ControlRegisterWorksBeforeBinding) {
    hostkit::RecordingHost host;
    EXPECT_EQ(mmu_.access(1, 0x2C, ACC_CTRL), 0u);
    EXPECT_EQ(dirbase(), 0x2C00u);
    EXPECT_EQ(mmu_.access(7, 0, ACC_CTRL | ACC_READ), 255u);
    EXPECT_EQ(host.trace, Trace{});
}

TEST_F(FreshPlugin, NullBusMakesTranslatedAccessesReturnZeroAndCallNothing) {
    hostkit::RecordingHost host;
    map_one_page(host);
    mmu_.access(1, 0x10, ACC_CTRL);  // dirbase 0x1000
    mmu_.init(nullptr, &hostkit::RecordingHost::fault);
    EXPECT_EQ(mmu_.access(0x00C03456, 0, ACC_READ), 0u);
    EXPECT_EQ(mmu_.access(0x00C03456, 1, 0), 0u);
    EXPECT_EQ(mmu_.access(0xFFC00000, 1, 0), 0u);  // would be a directory miss
    EXPECT_EQ(host.trace, Trace{});
    EXPECT_EQ(dirbase(), 0x1000u);

    // Binding a real bus afterwards works as usual.
    mmu_.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    EXPECT_EQ(mmu_.access(0x00C03456, 0, ACC_READ), 0u);
    EXPECT_EQ(host.trace.size(), 9u);
}

TEST_F(FreshPlugin, NullFaultReportsMissesThroughTheResultAlone) {
    hostkit::RecordingHost host(hostkit::BusBehaviour{0x12345600u, 0x77u});
    map_one_page(host);
    host.memory.write32(0x2C10, 0x40001011);  // 0x00c04000: present, no permission
    mmu_.access(1, 0x10, ACC_CTRL);
    // Binding a null fault function replaces one bound earlier.
    mmu_.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    mmu_.init(&hostkit::RecordingHost::bus, nullptr);

    struct Case {
        const char* what;
        uint32_t address;
        uint32_t flags;
        size_t bus_calls;
    };
    const Case cases[] = {
        {"directory miss", 0x00003000, ACC_READ, 4},
        {"table miss", 0x00C05000, ACC_READ, 8},
        {"no read permission", 0x00C04000, ACC_READ, 8},
        {"no write permission", 0x00C04000, 0, 8},
    };
    for (const Case& c : cases) {
        host.trace.clear();
        EXPECT_EQ(mmu_.access(c.address, 0, c.flags), 0u) << c.what;
        EXPECT_EQ(host.trace.size(), c.bus_calls) << c.what << "\n" << hostkit::describe(host.trace);
        for (const Event& e : host.trace) {
            EXPECT_EQ(e.kind, Event::Kind::Bus) << c.what;
        }
    }
    host.trace.clear();
    EXPECT_EQ(mmu_.access(0x00C03456, 0, ACC_READ), 0x12345600u) << "a mapped page still reads";
}

}  // namespace
