#include "page_tables.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <ez80-plugins/pagewarden.h>
#include "contract/mmu_model.h"

namespace plughost::readers {

namespace {

// The memory image as the reference model's bus: entry reads answer with
// the image's bytes, and a byte outside the image with 0, remembering the
// first such read so that the explanation can say which entry left it.
class ImageBus final : public contract::ModelHost {
public:
    explicit ImageBus(const MemoryImage& image) : image_(image) {}

    bool bus_bound() const override { return true; }
    bool fault_bound() const override { return false; }
    uint32_t bus(uint32_t address, uint32_t, uint32_t) override {
        const uint32_t n = reads_++;
        if (!image_.contains(address)) {
            first_outside_ = std::min(first_outside_, n);
            return 0;
        }
        return image_.read8(address, "an entry");
    }
    void fault(uint32_t) override {}

    // The number of reads before the first one outside the image.
    uint32_t first_outside_read() const { return first_outside_; }

private:
    const MemoryImage& image_;
    uint32_t reads_ = 0;
    uint32_t first_outside_ = UINT32_MAX;
};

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
    page.frame_outside = !image.contains(page.physical_first, 4096);
    return page;
}

PageRun unreadable_entry(uint32_t virt, uint32_t entry_at) {
    PageRun page;
    page.kind = PageRun::Kind::TableOutside;
    page.virtual_first = virt;
    page.physical_first = entry_at;
    page.pages = 1;
    return page;
}

PageRun unreadable_slot(uint32_t virt, uint32_t entry_at, const MemoryImage& image) {
    PageRun slot;
    slot.kind = PageRun::Kind::DirectoryOutside;
    slot.virtual_first = virt;
    slot.physical_first = entry_at;
    slot.pages = contract::kEntriesPerTable;
    slot.past_end = entry_at >= image.base();
    return slot;
}

bool extends(const PageRun& run, const PageRun& page) {
    // In 64 bits, so that a run ending at the top of memory does not go on
    // at address 0.
    const uint64_t virtual_end = uint64_t{run.virtual_first} + uint64_t{run.pages} * 4096u;
    if (run.kind != page.kind || virtual_end != page.virtual_first) {
        return false;
    }
    if (run.kind == PageRun::Kind::TableOutside) {
        return uint64_t{run.physical_first} + uint64_t{run.pages} * 4u == page.physical_first;
    }
    if (run.kind == PageRun::Kind::DirectoryOutside) {
        return uint64_t{run.physical_first} + uint64_t{run.pages / contract::kEntriesPerTable} * 4u ==
                   page.physical_first &&
               run.past_end == page.past_end;
    }
    return uint64_t{run.physical_first} + uint64_t{run.pages} * 4096u == page.physical_first &&
           run.readable == page.readable && run.writable == page.writable && run.accessed == page.accessed &&
           run.attribute_enabled == page.attribute_enabled &&
           (!run.attribute_enabled || run.attribute == page.attribute) && run.frame_outside == page.frame_outside;
}

}  // namespace

Translation translate(const MemoryImage& image, uint32_t dirbase, uint32_t address, bool read) {
    ImageBus bus(image);
    const contract::ModelWalk w = contract::MmuModel{dirbase}.walk(bus, address, read ? ACC_READ : 0);
    Translation t{w, address};
    // An entry that is not wholly in the image ends the explanation there:
    // what the walk made of the missing bytes says nothing about the tables.
    if (bus.first_outside_read() < 4) {
        t = Translation{
            {.outcome = contract::WalkOutcome::DirectoryOutside, .directory_entry_at = w.directory_entry_at}, address};
    } else if (w.outcome != contract::WalkOutcome::DirectoryMiss && bus.first_outside_read() < 8) {
        t = Translation{{.outcome = contract::WalkOutcome::TableOutside,
                         .directory_entry_at = w.directory_entry_at,
                         .directory_entry = w.directory_entry,
                         .table_entry_at = w.table_entry_at},
                        address};
    } else if (w.outcome != contract::WalkOutcome::DirectoryMiss) {
        t.frame_outside = !image.contains(t.physical);
    }
    return t;
}

std::vector<PageRun> list_mappings(const MemoryImage& image, uint32_t dirbase) {
    std::vector<PageRun> runs;
    const auto add = [&](const PageRun& page) {
        if (!runs.empty() && extends(runs.back(), page)) {
            runs.back().pages += page.pages;
        } else {
            runs.push_back(page);
        }
    };
    bool any_directory_entry = false;
    // Each directory slot's first address, then each page's in the slot:
    // the model's helpers say where their entries lie.
    for (uint32_t dir = 0; dir < contract::kEntriesPerTable; ++dir) {
        const uint32_t slot = contract::page_address(dir, 0);
        const uint32_t dir_at = contract::directory_entry_address(dirbase, slot);
        if (!image.contains(dir_at, 4)) {
            add(unreadable_slot(slot, dir_at, image));
            continue;
        }
        any_directory_entry = true;
        const uint32_t dir_entry = image.read32(dir_at, {});
        if (!(dir_entry & PG_PRESENT)) {
            continue;
        }
        for (uint32_t index = 0; index < contract::kEntriesPerTable; ++index) {
            const uint32_t virt = contract::page_address(dir, index);
            const uint32_t entry_at = contract::table_entry_address(contract::table_address(dir_entry), virt);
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

}  // namespace plughost::readers
