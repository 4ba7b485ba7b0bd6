// Fuzzing plughost's reading of page tables in a memory image against the
// pagewarden plug-in itself, loaded by file name: for any image, base,
// dirbase and address, translate() must tell the outcome the plug-in's walk
// reaches over a bus that serves the same image, name the same entry
// addresses and physical address, and throw an InputError exactly when the
// walk needs a byte the image does not hold.  On request the input also
// lists every mapping, and each run listed must translate page by page as
// it claims.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "contract/checks.h"
#include "hostkit/host_binding.h"
#include "tools/common/readers/input_error.h"
#include "tools/common/readers/memory_image.h"
#include "tools/common/readers/page_tables.h"

namespace readers = plughost::readers;

namespace {

using readers::Translation;

contract::LoadedMmu loaded;
contract::MmuExports mmu;

struct Call {
    bool fault;
    uint32_t address, data, flags;
};

// The image the bus reads, bound for one input.
using ImageBinding = hostkit::HostBinding<const readers::MemoryImage>;
std::vector<Call> calls;
int outside_at = -1;  // the first read of the walk that fell outside the image

uint32_t PAGEWARDEN_CALL image_bus(uint32_t address, uint32_t data, uint32_t flags) {
    calls.push_back({false, address, data, flags});
    if ((flags & ACC_READ) && calls.size() <= 8) {
        const readers::MemoryImage& image = ImageBinding::current();
        if (!image.contains(address)) {
            if (outside_at < 0) {
                outside_at = static_cast<int>(calls.size()) - 1;
            }
            return 0;
        }
        return image.read8(address, "a walk");
    }
    return 0;  // write-back and final access: not part of the reading
}
uint32_t PAGEWARDEN_CALL image_fault(uint32_t address) {
    calls.push_back({true, address, 0, 0});
    return 0;
}

[[noreturn]] void finding(const std::string& what, uint32_t base, size_t size, uint32_t dirbase, uint32_t address) {
    std::fprintf(stderr, "\n== page-table reading: %s\n   image 0x%08x + %zu bytes, dirbase 0x%08x, address 0x%08x\n",
                 what.c_str(), base, size, dirbase, address);
    std::abort();
}

const char* name(contract::WalkOutcome o) {
    switch (o) {
        case contract::WalkOutcome::DirectoryMiss:
            return "directory miss";
        case contract::WalkOutcome::TableMiss:
            return "table miss";
        case contract::WalkOutcome::NoPermission:
            return "no permission";
        case contract::WalkOutcome::Mapped:
            return "mapped";
        case contract::WalkOutcome::DirectoryOutside:
            return "directory entry outside the image";
        case contract::WalkOutcome::TableOutside:
            return "table entry outside the image";
    }
    return "?";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!contract::load_mmu(PAGEWARDEN_PATH, &loaded, &error)) {
        std::fprintf(stderr, "memory image fuzzer: %s\n", error.c_str());
        std::exit(2);  // without its plug-in there is nothing to fuzz
    }
    mmu = loaded.exports;
    // Done once for the whole run; each input changes only the globals behind the callbacks and
    // the dirbase.
    mmu.init(image_bus, image_fault);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 14 bytes of header, then the image.
    fuzz::ByteReader in(data, size);
    const uint32_t base = in.u32();
    const uint32_t dirbase = in.u32();
    const uint32_t address = in.u32();
    const uint8_t options = in.u8();
    const bool read = options & 1, list = options & 2;
    in.u8();
    std::vector<uint8_t> bytes(data + (size < 14 ? size : 14), data + size);
    if (uint64_t{base} + bytes.size() > (uint64_t{1} << 32)) {
        bytes.resize(static_cast<size_t>((uint64_t{1} << 32) - base));  // as the file reader insists
    }
    const readers::MemoryImage img(std::move(bytes), base);
    auto fail = [&](const std::string& what) { finding(what, base, img.size(), dirbase, address); };

    const ImageBinding::Scope bound(img);
    calls.clear();
    outside_at = -1;
    contract::write_dirbase(mmu, dirbase);
    mmu.access(address, 0, read ? ACC_READ : 0);

    const Translation t = readers::translate(img, dirbase, address, read);
    if (outside_at >= 0) {
        const contract::WalkOutcome expected =
            outside_at < 4 ? contract::WalkOutcome::DirectoryOutside : contract::WalkOutcome::TableOutside;
        if (t.outcome != expected) {
            fail(std::string("the walk left the image at read ") + std::to_string(outside_at + 1) +
                 ", but translate() said " + name(t.outcome));
        }
        return 0;
    }
    if (t.outcome == contract::WalkOutcome::DirectoryOutside || t.outcome == contract::WalkOutcome::TableOutside) {
        fail(std::string("translate() said ") + name(t.outcome) + ", but the walk stayed inside the image");
    }
    const bool walked_table = calls.size() >= 8;
    const bool faulted = !calls.empty() && calls.back().fault;
    contract::WalkOutcome plugin;
    if (calls.size() == 5 && faulted) {
        plugin = contract::WalkOutcome::DirectoryMiss;
    } else if (calls.size() == 9 && faulted) {
        plugin = (t.table_entry & PG_PRESENT) ? contract::WalkOutcome::NoPermission : contract::WalkOutcome::TableMiss;
    } else {
        plugin = contract::WalkOutcome::Mapped;
    }
    if (plugin != t.outcome) {
        fail(std::string("translate() said ") + name(t.outcome) + ", the plug-in's walk " + name(plugin));
    }
    if (calls[3].address != t.directory_entry_at || (walked_table && calls[7].address != t.table_entry_at)) {
        fail("entry addresses differ from the plug-in's reads");
    }
    if (t.outcome == contract::WalkOutcome::Mapped && calls.back().address != t.physical) {
        fail("physical address differs from the plug-in's final access");
    }

    if (!list) {
        return 0;
    }
    std::vector<readers::PageRun> runs;
    try {
        runs = readers::list_mappings(img, dirbase);
    } catch (const readers::InputError&) {
        return 0;
    }
    uint64_t next_free = 0;
    for (const readers::PageRun& run : runs) {
        if (run.pages == 0 || run.virtual_first < next_free || (run.virtual_first & 0xFFFu) ||
            uint64_t{run.virtual_first} + uint64_t{run.pages} * 4096 > (uint64_t{1} << 32)) {
            fail("a listed run is empty, out of order or overlapping");
        }
        next_free = uint64_t{run.virtual_first} + uint64_t{run.pages} * 4096;
        for (uint32_t k : {0u, run.pages - 1}) {
            const uint32_t va = run.virtual_first + k * 4096;
            const Translation r = readers::translate(img, dirbase, va, true);
            if (run.kind == readers::PageRun::Kind::DirectoryOutside) {
                // One entry stands for each 1024 pages of the run.
                if (r.outcome != contract::WalkOutcome::DirectoryOutside ||
                    r.directory_entry_at != run.physical_first + k / 1024 * 4) {
                    fail("a run listed as a directory outside the image does not translate so at page " +
                         std::to_string(k));
                }
                continue;
            }
            if (run.kind == readers::PageRun::Kind::TableOutside) {
                if (r.outcome != contract::WalkOutcome::TableOutside ||
                    r.table_entry_at != run.physical_first + k * 4) {
                    fail("a run listed as outside the image does not translate so at page " + std::to_string(k));
                }
                continue;
            }
            const Translation w = readers::translate(img, dirbase, va, false);
            const bool present =
                r.outcome == contract::WalkOutcome::Mapped || r.outcome == contract::WalkOutcome::NoPermission;
            if (!present || r.physical != run.physical_first + k * 4096 ||
                (r.outcome == contract::WalkOutcome::Mapped) != run.readable ||
                (w.outcome == contract::WalkOutcome::Mapped) != run.writable ||
                ((r.table_entry & PG_ACCESSED) != 0) != run.accessed ||
                ((r.table_entry & PG_ATTREN) != 0) != run.attribute_enabled) {
                fail("a listed run does not translate as listed at page " + std::to_string(k));
            }
        }
    }
    // The page of the fuzzed address is listed exactly when it is present
    // (or its table entry lies outside the image, listed as such).
    const bool present = t.outcome == contract::WalkOutcome::Mapped ||
                         t.outcome == contract::WalkOutcome::NoPermission ||
                         t.outcome == contract::WalkOutcome::TableOutside;
    bool listed = false;
    for (const readers::PageRun& run : runs) {
        const bool holds = address >= run.virtual_first && address - run.virtual_first < uint64_t{run.pages} * 4096;
        if (holds &&
            (run.kind == readers::PageRun::Kind::TableOutside) != (t.outcome == contract::WalkOutcome::TableOutside)) {
            fail("the address's page is listed as the wrong kind of run");
        }
        listed = listed || holds;
    }
    if (listed != present) {
        fail(std::string("the address's page is ") + (listed ? "" : "not ") + "listed, but translates as " +
             name(t.outcome));
    }
    return 0;
}
