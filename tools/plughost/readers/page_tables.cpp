#include "page_tables.h"

#include <string>

#include "pagewarden.h"

namespace readers {

namespace {

std::string directory_what(uint32_t index) { return "directory entry " + std::to_string(index); }
std::string table_what(uint32_t dir, uint32_t index) {
    return "page-table entry " + std::to_string(index) + " of directory slot " + std::to_string(dir);
}

// An entry's word; the description of what needed it is only made when
// the image is too short, since a listing reads up to a million entries.
template <typename What>
uint32_t entry_at(const MemoryImage& image, uint32_t address, What what) {
    if (image.contains(address) && image.contains(address + 3u) && address + 3u > address) {
        return image.read32(address, {});
    }
    return image.read32(address, what());
}

PageRun page_of(uint32_t virt, uint32_t entry) {
    PageRun page;
    page.virtual_first = virt;
    page.physical_first = entry & PAGEWARDEN_FRAME_MASK;
    page.pages = 1;
    page.readable = (entry & PG_READ) != 0;
    page.writable = (entry & PG_WRITE) != 0;
    page.accessed = (entry & PG_ACCESSED) != 0;
    page.attribute_enabled = (entry & PG_ATTREN) != 0;
    page.attribute = (entry & PG_ATTR) >> PAGEWARDEN_PG_ATTR_SHIFT;
    return page;
}

bool extends(const PageRun& run, const PageRun& page) {
    return run.virtual_first + run.pages * 4096u == page.virtual_first &&
           run.physical_first + run.pages * 4096u == page.physical_first && run.readable == page.readable &&
           run.writable == page.writable && run.accessed == page.accessed &&
           run.attribute_enabled == page.attribute_enabled &&
           (!run.attribute_enabled || run.attribute == page.attribute);
}

}  // namespace

Translation translate(const MemoryImage& image, uint32_t dirbase, uint32_t address, bool read) {
    Translation t;
    t.directory_index = address >> 22;
    t.directory_entry_at = dirbase + t.directory_index * 4u;
    t.directory_entry = entry_at(image, t.directory_entry_at, [&] { return directory_what(t.directory_index); });
    t.table_index = (address >> 12) & 0x3FFu;
    if (!(t.directory_entry & PG_PRESENT)) {
        t.outcome = Translation::Outcome::DirectoryMiss;
        return t;
    }
    t.table_entry_at = (t.directory_entry & PAGEWARDEN_TABLE_MASK) + t.table_index * 4u;
    t.table_entry =
        entry_at(image, t.table_entry_at, [&] { return table_what(t.directory_index, t.table_index); });
    if (!(t.table_entry & PG_PRESENT)) {
        t.outcome = Translation::Outcome::TableMiss;
        return t;
    }
    t.physical = (t.table_entry & PAGEWARDEN_FRAME_MASK) | (address & 0xFFFu);
    const uint32_t needed = read ? PG_READ : PG_WRITE;
    t.outcome = (t.table_entry & needed) ? Translation::Outcome::Mapped : Translation::Outcome::NoPermission;
    return t;
}

std::vector<PageRun> list_mappings(const MemoryImage& image, uint32_t dirbase) {
    std::vector<PageRun> runs;
    for (uint32_t dir = 0; dir < 1024; ++dir) {
        const uint32_t dir_entry = entry_at(image, dirbase + dir * 4u, [&] { return directory_what(dir); });
        if (!(dir_entry & PG_PRESENT)) {
            continue;
        }
        const uint32_t table = dir_entry & PAGEWARDEN_TABLE_MASK;
        for (uint32_t index = 0; index < 1024; ++index) {
            const uint32_t entry = entry_at(image, table + index * 4u, [&] { return table_what(dir, index); });
            if (!(entry & PG_PRESENT)) {
                continue;
            }
            const PageRun page = page_of((dir << 22) | (index << 12), entry);
            if (!runs.empty() && extends(runs.back(), page)) {
                ++runs.back().pages;
            } else {
                runs.push_back(page);
            }
        }
    }
    return runs;
}

}  // namespace readers
