// The guard pages and the fault trap that the glyph checks stand on: a
// touch one byte beyond the data faults and is reported at its address,
// the data itself does not, and narrowed pages refuse what they should.
// Were any of this to fail quietly, a check would pass on a plug-in that
// strays.
#include <gtest/gtest.h>

#include "contract/glyph_rig.h"
#include "hostkit/fault_trap.h"
#include "hostkit/guarded_memory.h"

namespace {

using hostkit::GuardedEdge;
using hostkit::GuardedMemory;
using hostkit::PageAccess;

hostkit::FaultReport write_at(uint8_t* address) {
    return hostkit::run_catching_faults([=] { *static_cast<volatile uint8_t*>(address) = 1; });
}
hostkit::FaultReport read_at(const uint8_t* address) {
    return hostkit::run_catching_faults([=] { (void)*static_cast<const volatile uint8_t*>(address); });
}

TEST(GuardPages, BytesJustOutsideTheDataFaultAtTheirAddress) {
    for (GuardedEdge edge : {GuardedEdge::Start, GuardedEdge::End}) {
        std::string error;
        GuardedMemory memory = GuardedMemory::map(100, edge, &error);
        ASSERT_TRUE(memory.mapped()) << error;
        for (uint8_t* inside : {memory.data(), memory.data() + 99}) {
            EXPECT_FALSE(write_at(inside).faulted);
            EXPECT_FALSE(read_at(inside).faulted);
        }
        uint8_t* exact = edge == GuardedEdge::Start ? memory.data() - 1 : memory.data() + 100;
        const hostkit::FaultReport fault = write_at(exact);
        EXPECT_TRUE(fault.faulted);
        const uintptr_t grain = hostkit::fault_address_granularity();
        EXPECT_EQ(fault.address, reinterpret_cast<uintptr_t>(exact) / grain * grain);
        EXPECT_TRUE(read_at(exact).faulted);
    }
}

TEST(GuardPages, NarrowedPagesRefuseAccess) {
    std::string error;
    GuardedMemory memory = GuardedMemory::map(3 * GuardedMemory::page_size(), GuardedEdge::Start, &error);
    ASSERT_TRUE(memory.mapped()) << error;
    const size_t page = GuardedMemory::page_size();
    ASSERT_TRUE(memory.protect(page, 1, PageAccess::None, &error)) << error;
    ASSERT_TRUE(memory.protect(2 * page + 5, 1, PageAccess::ReadOnly, &error)) << error;
    EXPECT_FALSE(write_at(memory.data() + page - 1).faulted);
    EXPECT_TRUE(read_at(memory.data() + page).faulted);
    EXPECT_TRUE(write_at(memory.data() + 2 * page - 1).faulted);
    EXPECT_FALSE(read_at(memory.data() + 2 * page).faulted);
    EXPECT_TRUE(write_at(memory.data() + 2 * page).faulted);
    EXPECT_FALSE(memory.protect(3 * page, 1, PageAccess::None, &error)) << "a range past the data";
    EXPECT_NE(error.find("cannot protect"), std::string::npos) << error;
}

TEST(GuardPages, AWideGuardFaultsAllAcrossAndReleasedPagesReadAsZero) {
    // Three data pages between guards of five pages each: a touch anywhere
    // in a guard faults, up to its far end.
    const size_t page = GuardedMemory::page_size();
    std::string error;
    GuardedMemory memory = GuardedMemory::map_between_guards(3 * page, 5 * page - 1, GuardedEdge::End, &error);
    ASSERT_TRUE(memory.mapped()) << error;
    uint8_t* const end = memory.data() + memory.size();
    for (size_t distance : {size_t{1}, 2 * page, 5 * page}) {
        EXPECT_TRUE(write_at(memory.data() - distance).faulted) << distance << " bytes before";
        EXPECT_TRUE(read_at(end + distance - 1).faulted) << distance - 1 << " bytes after";
    }
    // Releasing bytes 10 .. page + 10 gives back the first two pages whole;
    // the third keeps its byte.
    for (size_t offset : {size_t{0}, size_t{10}, page + 10, 2 * page + 1}) {
        memory.data()[offset] = 7;
    }
    ASSERT_TRUE(memory.release(10, page + 1, &error)) << error;
    EXPECT_EQ(memory.data()[0], 0);
    EXPECT_EQ(memory.data()[10], 0);
    EXPECT_EQ(memory.data()[page + 10], 0);
    EXPECT_EQ(memory.data()[2 * page + 1], 7);
    EXPECT_FALSE(write_at(memory.data()).faulted) << "a released page is memory again";
    EXPECT_FALSE(memory.release(2 * page, page + 1, &error)) << "a range past the data";
    EXPECT_NE(error.find("cannot release"), std::string::npos) << error;
}

TEST(GuardPages, OnlyTheWindowsOfASparseRegionAreMemory) {
    // 3 GB of address range with two small windows: one at the start, one
    // ending on the region's last byte.  Pages between them fault.
    const size_t size = sizeof(void*) >= 8 ? size_t{3} << 30 : size_t{1} << 30;
    const size_t page = GuardedMemory::page_size();
    const std::pair<size_t, size_t> windows[] = {{0, 10}, {size - 10, 10}};
    std::string error;
    GuardedMemory memory = GuardedMemory::windows(size, windows, &error);
    ASSERT_TRUE(memory.mapped()) << error;
    ASSERT_EQ(memory.size(), size);
    for (uint8_t* inside : {memory.data(), memory.data() + 9, memory.data() + size - 10, memory.data() + size - 1}) {
        EXPECT_FALSE(write_at(inside).faulted) << "offset " << inside - memory.data();
        EXPECT_EQ(*inside, 1);
    }
    // Past the page (or the 64 KiB allocation unit) that holds a window.
    const size_t unit = 64 * 1024 > page ? 64 * 1024 : page;
    for (size_t offset : {size_t{2} * unit, size / 2, size - 2 * unit}) {
        EXPECT_TRUE(write_at(memory.data() + offset).faulted) << "offset " << offset;
    }
    EXPECT_TRUE(write_at(memory.data() + size).faulted) << "the byte past the end";
    const std::pair<size_t, size_t> outside[] = {{size - 5, 10}};
    EXPECT_FALSE(GuardedMemory::windows(size, outside, &error).mapped());
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
}

TEST(GuardPages, FaultsAreDescribedByRegion) {
    const uint8_t buffer[16] = {};
    const contract::NamedRegion regions[] = {{"frame buffer", buffer, 16}};
    const auto at = [&](ptrdiff_t offset) {
        return contract::describe_address(reinterpret_cast<uintptr_t>(buffer) + uintptr_t(offset), regions);
    };
    EXPECT_EQ(at(16).rfind("1 byte past the end of the frame buffer", 0), 0u) << at(16);
    EXPECT_EQ(at(-3).rfind("3 bytes before the start of the frame buffer", 0), 0u) << at(-3);
    EXPECT_EQ(at(5).rfind("byte 5 of the frame buffer", 0), 0u) << at(5);
}

}  // namespace
