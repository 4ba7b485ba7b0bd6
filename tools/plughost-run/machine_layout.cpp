// Where a paged run's tables and frames lie: scattered by a seeded
// generator so that an MMU that gets an address's width, alignment or
// band wrong reads the wrong place, with junk wherever nothing belongs.
#include <cstdint>
#include <utility>
#include <vector>

#include "machine_state.h"

namespace plughost_run {

namespace {

// splitmix64: a small generator whose sequence is the same everywhere, so
// a seed names one layout on every machine.
struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// Frame numbers in three bands, so that frames lie below 2^24, between
// 2^24 and 2^31, and above 2^31: an MMU that drops an entry's top byte or
// its top bit reads the wrong frame.  No two frames chosen are neighbours.
class FramePicker {
public:
    explicit FramePicker(Rng& rng) : rng_(rng) {}
    // count adjacent frames, the first in band; returns its address.
    uint32_t pick(uint32_t band, uint32_t count) {
        static constexpr std::array<std::pair<uint32_t, uint32_t>, 3> kBands{
            {{0x00100u, 0x01000u}, {0x01000u, 0x80000u}, {0x80000u, 0xFFFF0u}}};
        const auto [low, high] = kBands[band % 3];
        for (;;) {
            const uint32_t first = low + rng_.below(high - low);
            bool clear = true;
            for (const auto& [taken, n] : taken_) {
                // Keep one free frame between any two groups.
                if (first <= taken + n && taken <= first + count) {
                    clear = false;
                    break;
                }
            }
            if (clear) {
                taken_.emplace_back(first, count);
                return first * 4096u;
            }
        }
    }

private:
    Rng& rng_;
    std::vector<std::pair<uint32_t, uint32_t>> taken_;
};

}  // namespace

void build_layout(Machine& m) {
    Rng rng{m.options.seed};
    FramePicker frames(rng);
    const uint32_t mbase = m.options.mbase;
    // The directory at an address that is not a multiple of 4, so an MMU
    // that aligns dirbase reads the wrong entry; it spans two frames.
    m.layout.dirbase = frames.pick(rng.below(3), 2) + 4 * rng.below(256) + 1 + rng.below(3);
    // The table at a multiple of 1 KiB that is not one of 4 KiB, so an MMU
    // that clears twelve bits of the directory entry reads the wrong table.
    m.layout.table = frames.pick(rng.below(3), 2) + 0x400u * (1 + rng.below(3));
    // Every program uses page 0 (its start) and most the top page (the
    // stack): those two lie above 2^31 and above 2^24, the rest in turn.
    const uint32_t shift = rng.below(3);
    for (uint32_t page = 0; page < kPages; ++page) {
        const uint32_t band = page == 0 ? 2 : page == kPages - 1 ? 1 : page + shift;
        m.layout.frames[page] = frames.pick(band, 1);
    }
    // Every byte of the tables' frames is junk first: the entries that no
    // access should use are whatever junk they hold.
    for (uint32_t k = 0; k < 8192; k += 4096) {
        m.physical.write8(m.layout.dirbase + k, m.physical.junk(m.layout.dirbase + k));
        m.physical.write8(m.layout.table + k, m.physical.junk(m.layout.table + k));
    }
    // The directory entry's ignored bits 1-9 hold junk.
    const uint32_t directory_entry = m.layout.table | PG_PRESENT | (rng.below(0x400) & 0x3FEu);
    m.physical.write32(contract::directory_entry_address(m.layout.dirbase, uint32_t{mbase} << 16), directory_entry);
    for (uint32_t page = 0; page < kPages; ++page) {
        const uint32_t frame = m.layout.frames[page];
        for (uint32_t i = 0; i < 4096; ++i) {
            m.physical.write8(frame + i, m.program.memory[page * 4096 + i]);
        }
        m.waiting[page] = m.options.demand && !m.program.filled[page] && !m.options.absent[page];
        const bool mapped = !m.options.absent[page] && !m.waiting[page];
        // Bit 3 and bits 8-11 are ignored by the MMU and kept on the
        // write-back: junk there shows one that does not keep them.
        const uint32_t entry = frame | PG_READ | (m.program.filled[page] ? 0u : uint32_t{PG_WRITE}) |
                               (mapped ? uint32_t{PG_PRESENT} : 0u) | (rng.below(0x1000) & 0xF08u);
        m.physical.write32(m.entry_at(page), entry);
    }
}

}  // namespace plughost_run
