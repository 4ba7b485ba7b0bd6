// The MMU's two-level page tables as they lie in a memory image, read
// directly: what a virtual address translates to, and every mapping in a
// directory as runs of contiguous pages.  This is the host's own reading of
// the tables, independent of the plug-in, for listings and explanations:
// translate() runs contract's reference model of the MMU over the image;
// list_mappings() scans every entry itself, as a million walks would not.
// Entries and frames outside the image are reported as such, so one bad
// entry does not hide the rest of the tables.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/mmu_model.h"
#include "memory_image.h"

namespace plughost::readers {

// The reference model's walk of one address, with what the image adds: an
// entry that is not wholly in the image ends the walk there, as
// DirectoryOutside or TableOutside with the fields past it left 0.  A host
// with no image (plughost-run) makes one from the model's walk as it is.
struct Translation : contract::ModelWalk {
    uint32_t address = 0;        // the virtual address walked
    bool frame_outside = false;  // the byte at physical is not in the image
};

Translation translate(const MemoryImage& image, uint32_t dirbase, uint32_t address, bool read);

struct PageRun {
    enum class Kind {
        Mapped,        // present pages
        TableOutside,  // the slot is present but these table entries lie outside the image
        // These directory slots' entries lie outside the image: whether
        // they map anything is not known.  pages counts the slots' pages.
        DirectoryOutside,
    };
    Kind kind = Kind::Mapped;
    uint32_t virtual_first = 0;
    // Mapped: the first frame; TableOutside, DirectoryOutside: the first
    // entry's address.
    uint32_t physical_first = 0;
    uint32_t pages = 0;
    bool readable = false;
    bool writable = false;
    bool accessed = false;
    bool attribute_enabled = false;
    uint32_t attribute = 0;
    bool frame_outside = false;  // Mapped: the frames are not in the image

    uint32_t virtual_last() const { return virtual_first + pages * 4096u - 1u; }
    uint32_t physical_last() const { return physical_first + pages * 4096u - 1u; }
    uint32_t entries_last() const {
        return physical_first + (kind == Kind::DirectoryOutside ? pages / 1024u : pages) * 4u - 1u;
    }
    // DirectoryOutside: whether the entries lie past the image's end (or
    // else before its start).
    bool past_end = false;
};

// Every present page, in virtual order; neighbours whose frames follow on
// (never across 2^32) and whose permissions, accessed bit, attribute and
// place in or out of the image agree are merged.  Directory slots whose
// entries are not wholly in the image are runs of their own, so the
// listing says what it could not read; a directory wholly outside the
// image is an InputError.
std::vector<PageRun> list_mappings(const MemoryImage& image, uint32_t dirbase);

}  // namespace plughost::readers
