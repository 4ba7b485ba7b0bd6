/*
 * Reserves one block with no access and opens only its middle for reading and writing, so the
 * guards are the parts left closed. mprotect works on whole pages, so `guard` must be a multiple
 * of the page size.
 */
#include "guarded_region.h"

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>

namespace fuzz {

GuardedRegion::GuardedRegion(size_t usable, size_t guard) : size_(usable) {
    void* all = mmap(nullptr, usable + 2 * guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (all == MAP_FAILED) {
        std::perror("guarded region: mmap");
        std::exit(2);
    }
    usable_ = static_cast<uint8_t*>(all) + guard;
    if (usable && mprotect(usable_, usable, PROT_READ | PROT_WRITE) != 0) {
        std::perror("guarded region: mprotect");
        std::exit(2);
    }
}

void GuardedRegion::release(size_t offset, size_t length) {
    // Rounds outward to whole pages, so neighbouring bytes are dropped too: offset 5000 with
    // length 10 clears bytes 4096 to 8191.
    const size_t first = offset / kPage * kPage;
    const size_t last = (offset + length + kPage - 1) / kPage * kPage;
    if (last > first) {
        madvise(usable_ + first, last - first, MADV_DONTNEED);
    }
}

}  // namespace fuzz
