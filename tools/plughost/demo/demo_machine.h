// The small machine of plughost demo: a physical memory with a page
// directory, two page tables and pages of every permission kind and
// attribute code, set up the way a host's loader would, by writing its
// physical memory directly.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hostkit/sparse_memory.h"

namespace plughost::demo {

struct Page {
    std::string_view name;
    uint32_t virt;
    uint32_t phys;
    uint32_t entry_bits;  // PG_* bits of the page-table entry, frame excluded
};

inline constexpr uint32_t kDirbase = 0x00001000;
// Directory slot 0 (0x00000000-0x003fffff) and slot 3 (0x00c00000-...).
// The second table starts at a 1 KiB multiple that is not a 4 KiB one.
// Each table is 1024 four-byte entries, so the two lie apart, and apart
// from the directory and from every page's frame (0x00008000 and up):
// an entry of one table is never an entry of the other.
inline constexpr uint32_t kVirtSlot0 = 0x00000000;
inline constexpr uint32_t kVirtSlot3 = 0x00C00000;
inline constexpr uint32_t kPhysTable0 = 0x00002000;
inline constexpr uint32_t kPhysTable3 = 0x00003400;

// The pages' virtual addresses (kVirt) and their frames (kPhys).
inline constexpr uint32_t kVirtRam = 0x00000000;
inline constexpr uint32_t kVirtScreen = 0x00010000;
inline constexpr uint32_t kVirtRom = 0x00020000;
inline constexpr uint32_t kVirtMailbox = 0x00030000;
inline constexpr uint32_t kVirtGuard = 0x00040000;
inline constexpr uint32_t kVirtScreenAlias = 0x00C00000;  // in slot 3, the screen's frame again
inline constexpr uint32_t kPhysRam = 0x00008000;
inline constexpr uint32_t kPhysScreen = 0x0000B000;
inline constexpr uint32_t kPhysRom = 0x0000C000;
inline constexpr uint32_t kPhysMailbox = 0x0000D000;
inline constexpr uint32_t kPhysGuard = 0x0000E000;

// A virtual page in a present table whose entry is absent, and a slot of
// the directory that is absent.
inline constexpr uint32_t kVirtUnmappedPage = 0x00050000;
inline constexpr uint32_t kVirtUnmappedSlot = 0x00800123;

// The text screen: one byte per cell, 0 for an empty cell.
inline constexpr uint32_t kColumns = 40;
inline constexpr uint32_t kRows = 14;

extern const std::array<Page, 6> kPages;

// The machine's physical memory: the directory, the tables and every
// page's frame lie below this, so an image of it is the whole machine.
inline constexpr uint32_t kPhysicalBytes = 0x00010000;

// Addresses that show what walk explains, in a saved image: a read of the
// ROM, a read through the screen's alias, a read of the write-only
// mailbox and one of an absent directory slot.
inline constexpr std::array<uint32_t, 4> kWalkExamples{kVirtRom, kVirtScreenAlias, kVirtMailbox + 0x20,
                                                       kVirtUnmappedSlot};

// What the loader puts in the ROM page.
inline constexpr std::string_view kRomBanner = "eZ80 demo ROM 1.0";

// Writes the tables and the ROM into memory.
void load(hostkit::SparseMemory& memory);

// The page-table entry of a page, as it stands in memory.
uint32_t entry_of(const hostkit::SparseMemory& memory, const Page& page);

}  // namespace plughost::demo
