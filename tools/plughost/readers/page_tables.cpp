/*
 * Walks two-level page tables held in a memory image, either for one address or for the whole
 * directory. Both walks test that an entry lies in the image before reading it, so a hole becomes
 * a result rather than an exception. The listing goes through virtual addresses in rising order
 * and folds each page into the last run when it carries on from it.
 */
#include "page_tables.h"

#include <string>

#include "pagewarden.h"

namespace readers {

namespace {

PageRun page_of(uint32_t virt, uint32_t entry, const MemoryImage& image) {
    PageRun page;
    page.virtual_first = virt;
    page.physical_first = entry & PAGEWARDEN_FRAME_MASK;
    page.pages = 1;
    page.readable = (entry & PG_READ) != 0;
    page.writable = (entry & PG_WRITE) != 0;
    page.accessed = (entry & PG_ACCESSED) != 0;
    page.attribute_enabled = (entry & PG_ATTREN) != 0;
    page.attribute = (entry & PG_ATTR) >> PAGEWARDEN_PG_ATTR_SHIFT;
    // The whole 4096-byte frame must lie in the image, whereas translate tests only the one byte
    // addressed.
    page.frame_outside = !image.contains(page.physical_first, 4096);
    return page;
}

// For this kind physical_first holds the address of the table entry that could not be read, not a
// frame.
PageRun unreadable_entry(uint32_t virt, uint32_t entry_at) {
    PageRun page;
    page.kind = PageRun::Kind::TableOutside;
    page.virtual_first = virt;
    page.physical_first = entry_at;
    page.pages = 1;
    return page;
}

bool extends(const PageRun& run, const PageRun& page) {
    // In 64 bits, so that a run ending at the top of memory does not go on
    // at address 0.
    const uint64_t virtual_end = uint64_t{run.virtual_first} + uint64_t{run.pages} * 4096u;
    if (run.kind != page.kind || virtual_end != page.virtual_first) {
        return false;
    }
    // Successive entries lie 4 bytes apart: a run of two from 0x9000 goes on only with the entry
    // at 0x9008.
    if (run.kind == PageRun::Kind::TableOutside) {
        return uint64_t{run.physical_first} + uint64_t{run.pages} * 4u == page.physical_first;
    }
    // Frames must follow on as well: two pages from 0x5000 need 0x7000 next. The attribute is
    // compared only when enabled, so differing unused values do not split a run.
    return uint64_t{run.physical_first} + uint64_t{run.pages} * 4096u == page.physical_first &&
           run.readable == page.readable && run.writable == page.writable && run.accessed == page.accessed &&
           run.attribute_enabled == page.attribute_enabled &&
           (!run.attribute_enabled || run.attribute == page.attribute) && run.frame_outside == page.frame_outside;
}

}  // namespace

Translation translate(const MemoryImage& image, uint32_t dirbase, uint32_t address, bool read) {
    Translation t;
    // The top 10 bits pick the directory entry, the next 10 the table entry and the low 12 the
    // byte: 0x00403004 gives directory index 1, table index 3 and offset 4.
    t.directory_index = address >> 22;
    t.directory_entry_at = dirbase + t.directory_index * 4u;
    t.table_index = (address >> 12) & 0x3FFu;
    if (!image.contains(t.directory_entry_at, 4)) {
        t.outcome = Translation::Outcome::DirectoryOutside;
        return t;
    }
    // The empty description never reaches a message, because the test above has ruled out a throw.
    t.directory_entry = image.read32(t.directory_entry_at, {});
    if (!(t.directory_entry & PG_PRESENT)) {
        t.outcome = Translation::Outcome::DirectoryMiss;
        return t;
    }
    t.table_entry_at = (t.directory_entry & PAGEWARDEN_TABLE_MASK) + t.table_index * 4u;
    if (!image.contains(t.table_entry_at, 4)) {
        t.outcome = Translation::Outcome::TableOutside;
        return t;
    }
    t.table_entry = image.read32(t.table_entry_at, {});
    if (!(t.table_entry & PG_PRESENT)) {
        t.outcome = Translation::Outcome::TableMiss;
        return t;
    }
    // Filled in before the permission test, so a refused access still shows where it would have
    // gone.
    t.physical = (t.table_entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu);
    t.frame_outside = !image.contains(t.physical);
    const uint32_t needed = read ? PG_READ : PG_WRITE;
    t.outcome = (t.table_entry & needed) ? Translation::Outcome::Mapped : Translation::Outcome::NoPermission;
    return t;
}

std::vector<PageRun> list_mappings(const MemoryImage& image, uint32_t dirbase) {
    std::vector<PageRun> runs;
    const auto add = [&](const PageRun& page) {
        // Comparing with the last run alone is enough because pages arrive in virtual order; a
        // page that is not present leaves a gap that ends the run.
        if (!runs.empty() && extends(runs.back(), page)) {
            ++runs.back().pages;
        } else {
            runs.push_back(page);
        }
    };
    bool any_directory_entry = false;
    for (uint32_t dir = 0; dir < 1024; ++dir) {
        const uint32_t dir_at = dirbase + dir * 4u;
        if (!image.contains(dir_at, 4)) {
            continue;
        }
        // Set for an entry that can be read, present or not, so a directory of zeros gives an
        // empty list and no error.
        any_directory_entry = true;
        const uint32_t dir_entry = image.read32(dir_at, {});
        if (!(dir_entry & PG_PRESENT)) {
            continue;
        }
        const uint32_t table = dir_entry & PAGEWARDEN_TABLE_MASK;
        for (uint32_t index = 0; index < 1024; ++index) {
            const uint32_t virt = (dir << 22) | (index << 12);
            const uint32_t entry_at = table + index * 4u;
            if (!image.contains(entry_at, 4)) {
                add(unreadable_entry(virt, entry_at));
                continue;
            }
            const uint32_t entry = image.read32(entry_at, {});
            if (entry & PG_PRESENT) {
                add(page_of(virt, entry, image));
            }
        }
    }
    if (!any_directory_entry) {
        // Not one entry of the directory is in the image: the wrong
        // --dirbase or --base, most likely.
        image.read32(dirbase, "directory entry 0");
    }
    return runs;
}

}  // namespace readers
