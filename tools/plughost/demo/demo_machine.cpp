#include "demo_machine.h"

#include <ez80-plugins/pagewarden.h>

namespace plughost::demo {

namespace {
constexpr uint32_t attr(uint32_t code) { return PG_ATTREN | (code << PAGEWARDEN_PG_ATTR_SHIFT); }

uint32_t entry_address(const Page& page) {
    const uint32_t table = (page.virt >> 22) == 3 ? kTable3 : kTable0;
    return table + ((page.virt >> 12) & 0x3FFu) * 4;
}
}  // namespace

const std::array<Page, 6> kPages{{
    // Bits 8-11 of an entry are the host's own; the write-back keeps them.
    {"ram", kRam, 0x00008000, PG_PRESENT | PG_READ | PG_WRITE | 0xA00},
    {"screen", kScreen, 0x0000B000, PG_PRESENT | PG_READ | PG_WRITE | attr(1)},
    {"rom", kRom, 0x0000C000, PG_PRESENT | PG_READ | attr(2)},
    {"mailbox", kMailbox, 0x0000D000, PG_PRESENT | PG_WRITE | attr(3)},
    {"guard", kGuard, 0x0000E000, PG_PRESENT | attr(0)},
    {"screen-alias", kScreenAlias, 0x0000B000, PG_PRESENT | PG_READ},
}};

void load(hostkit::SparseMemory& memory) {
    memory.write32(kDirbase + 0 * 4, kTable0 | PG_PRESENT);
    memory.write32(kDirbase + 3 * 4, kTable3 | PG_PRESENT);
    for (const Page& page : kPages) {
        memory.write32(entry_address(page), page.phys | page.entry_bits);
    }
    for (uint32_t i = 0; i < kRomBanner.size(); ++i) {
        memory.write8(0x0000C000 + i, static_cast<uint8_t>(kRomBanner[i]));
    }
}

uint32_t entry_of(const hostkit::SparseMemory& memory, const Page& page) { return memory.read32(entry_address(page)); }

}  // namespace plughost::demo
