// The plug-in's behaviour around binding from the load-time state: dirbase
// 0 and nothing bound, then the binding checks of the list.  Each test
// loads its own copy of the library, so it starts from the load-time state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "contract/checks.h"
#include "contract/pagewarden_reads.h"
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

    std::filesystem::path copy_;
    contract::LoadedMmu plugin_;
    contract::MmuExports mmu_;
};

TEST_F(FreshPlugin, StartsWithDirbaseZeroAndNothingBound) {
    // Another instance of the library in this process, bound to a host that
    // is bound itself and has a dirbase of its own: a copy that shared its
    // state (one binding or dirbase for every instance) would call this
    // host, and read its dirbase, where the fresh copy must call nothing.
    hostkit::RecordingHost host;
    contract::LoadedMmu other;
    std::string error;
    ASSERT_TRUE(contract::load_mmu(PAGEWARDEN_PATH, &other, &error)) << error;
    other.exports.init(&hostkit::RecordingHost::bus, &hostkit::RecordingHost::fault);
    contract::write_dirbase(other.exports, 0x1000);
    other.exports.access(0x00C03456, 0, ACC_READ);
    Trace miss;  // the directory entry's four reads, then the fault
    contract::append_pagewarden_entry_reads(miss, 0x100C);
    miss.push_back(Event::fault(0x00C03456));
    ASSERT_EQ(host.trace, miss) << "the bound host records the other instance's calls";
    host.trace.clear();

    EXPECT_EQ(dirbase(), 0u);
    for (uint32_t flags : {ACC_READ, 0u, 0xFFFFFFFDu}) {
        EXPECT_EQ(mmu_.access(0x00C03456, 0x12, flags), 0u) << "flags " << flags;
    }
    EXPECT_EQ(host.trace, Trace{}) << hostkit::describe(host.trace);
    other.exports.init(nullptr, nullptr);
}

// The binding checks of the list, each on a fresh copy: in a copy that has
// never been bound, "before binding" is the load-time state itself.
class FreshPluginCheck : public FreshPlugin, public ::testing::WithParamInterface<const char*> {};

TEST_P(FreshPluginCheck, HoldsFromTheLoadTimeState) {
    const contract::MmuCheck* check = nullptr;
    for (const contract::MmuCheck& c : contract::mmu_checks()) {
        if (c.name == GetParam()) {
            check = &c;
        }
    }
    ASSERT_NE(check, nullptr) << GetParam();
    const contract::CheckResult outcome = contract::run_check(*check, mmu_);
    EXPECT_TRUE(outcome.kept()) << check->rule << "\n" << contract::report_text(outcome);
}

INSTANTIATE_TEST_SUITE_P(Binding, FreshPluginCheck,
                         ::testing::Values("dirbase-at-load", "control-before-binding", "unbound-access",
                                           "null-fault-function", "callback-rebinding", "rebinding",
                                           "init-keeps-dirbase"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
