// The MMU's two-level page tables as they lie in a memory image, read
// directly: what a virtual address translates to, and every mapping in a
// directory as runs of contiguous pages.  This is the host's own reading of
// the tables, independent of the plug-in, for listings and explanations.
#pragma once

#include <cstdint>
#include <vector>

#include "memory_image.h"

namespace readers {

struct Translation {
    enum class Outcome { DirectoryMiss, TableMiss, NoPermission, Mapped };
    Outcome outcome = Outcome::DirectoryMiss;
    uint32_t directory_index = 0;
    uint32_t directory_entry_at = 0;
    uint32_t directory_entry = 0;
    uint32_t table_index = 0;
    uint32_t table_entry_at = 0;  // valid from TableMiss on
    uint32_t table_entry = 0;
    uint32_t physical = 0;        // valid for NoPermission and Mapped
};

Translation translate(const MemoryImage& image, uint32_t dirbase, uint32_t address, bool read);

struct PageRun {
    uint32_t virtual_first = 0;
    uint32_t physical_first = 0;
    uint32_t pages = 0;
    bool readable = false;
    bool writable = false;
    bool accessed = false;
    bool attribute_enabled = false;
    uint32_t attribute = 0;

    uint32_t virtual_last() const { return virtual_first + pages * 4096u - 1u; }
    uint32_t physical_last() const { return physical_first + pages * 4096u - 1u; }
};

// Every present page, in virtual order; neighbours whose frames follow on
// and whose permissions, accessed bit and attribute agree are merged.
std::vector<PageRun> list_mappings(const MemoryImage& image, uint32_t dirbase);

}  // namespace readers
