#include "demo_machine.h"

#include <ez80-plugins/pagewarden.h>
#include "contract/mmu_model.h"

namespace plughost::demo {

namespace {
constexpr uint32_t attr(uint32_t code) { return PG_ATTREN | (code << PAGEWARDEN_PG_ATTR_SHIFT); }

uint32_t entry_address(const Page& page) {
    const uint32_t table =
        contract::directory_index(page.virt) == contract::directory_index(kVirtSlot3) ? kPhysTable3 : kPhysTable0;
    return contract::table_entry_address(table, page.virt);
}
}  // namespace

const std::array<Page, 6> kPages{{
    // Bits 8-11 of an entry are the host's own; the write-back keeps them.
    {"ram", kVirtRam, kPhysRam, PG_PRESENT | PG_READ | PG_WRITE | 0xA00},
    {"screen", kVirtScreen, kPhysScreen, PG_PRESENT | PG_READ | PG_WRITE | attr(1)},
    {"rom", kVirtRom, kPhysRom, PG_PRESENT | PG_READ | attr(2)},
    {"mailbox", kVirtMailbox, kPhysMailbox, PG_PRESENT | PG_WRITE | attr(3)},
    {"guard", kVirtGuard, kPhysGuard, PG_PRESENT | attr(0)},
    {"screen-alias", kVirtScreenAlias, kPhysScreen, PG_PRESENT | PG_READ},
}};

void load(hostkit::SparseMemory& memory) {
    memory.write32(contract::directory_entry_address(kDirbase, kVirtSlot0), kPhysTable0 | PG_PRESENT);
    memory.write32(contract::directory_entry_address(kDirbase, kVirtSlot3), kPhysTable3 | PG_PRESENT);
    for (const Page& page : kPages) {
        memory.write32(entry_address(page), page.phys | page.entry_bits);
    }
    for (uint32_t i = 0; i < kRomBanner.size(); ++i) {
        memory.write8(kPhysRom + i, static_cast<uint8_t>(kRomBanner[i]));
    }
}

uint32_t entry_of(const hostkit::SparseMemory& memory, const Page& page) { return memory.read32(entry_address(page)); }

}  // namespace plughost::demo
