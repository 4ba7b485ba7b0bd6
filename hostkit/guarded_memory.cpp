/*
 * Lays data between inaccessible pages and changes the access of the data's own pages afterwards.
 * map_with() makes one mapping of guard, data and guard, held in base_; windows() tries that path
 * first and falls back to separate mappings, held in blocks_. data_ owns nothing, so moving and
 * destroying deal with base_ and blocks_ alone. protect() and release() both go through
 * pages_of(), which checks the range and widens it to whole pages before the system is asked.
 */
#include "guarded_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include "plugin_library.h"
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hostkit {

namespace {

#if defined(_WIN32)
DWORD native(PageAccess access) {
    switch (access) {
        case PageAccess::None:
            return PAGE_NOACCESS;
        case PageAccess::ReadOnly:
            return PAGE_READONLY;
        // Windows has no write-only pages; read/write is the nearest.
        case PageAccess::WriteOnly:
        case PageAccess::ReadWrite:
            return PAGE_READWRITE;
    }
    return PAGE_NOACCESS;
}
std::string system_error() { return last_windows_error_text(); }
#else
int native(PageAccess access) {
    switch (access) {
        case PageAccess::None:
            return PROT_NONE;
        case PageAccess::ReadOnly:
            return PROT_READ;
        case PageAccess::WriteOnly:
            return PROT_WRITE;
        case PageAccess::ReadWrite:
            return PROT_READ | PROT_WRITE;
    }
    return PROT_NONE;
}
std::string system_error() { return std::strerror(errno); }
#endif

bool set_access(uint8_t* start, size_t length, PageAccess access) {
#if defined(_WIN32)
    // Pages of a reserved region are committed when first opened; asking
    // to commit pages that already are is harmless.
    DWORD old = 0;
    return VirtualAlloc(start, length, MEM_COMMIT, PAGE_READWRITE) != nullptr &&
           VirtualProtect(start, length, native(access), &old) != 0;
#else
    // mprotect refuses a start that is not on a page boundary, so callers pass addresses already
    // rounded to pages.
    return mprotect(start, length, native(access)) == 0;
#endif
}

// base is null for a region that is empty, moved from or mapped window by window. MEM_RELEASE
// demands size 0 and frees the whole reservation; munmap needs the length.
void unmap(uint8_t* base, size_t size) {
    if (!base) {
        return;
    }
#if defined(_WIN32)
    (void)size;
    VirtualFree(base, 0, MEM_RELEASE);
#else
    munmap(base, size);
#endif
}

}  // namespace

size_t GuardedMemory::page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Each field is exchanged for its empty value, so other's destructor finds nothing to free and the
// pages keep their addresses.
GuardedMemory::GuardedMemory(GuardedMemory&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      base_(std::exchange(other.base_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

GuardedMemory& GuardedMemory::operator=(GuardedMemory&& other) noexcept {
    // Without this test a self-move would unmap the pages and then go on using their addresses.
    if (this != &other) {
        unmap(base_, mapping_size_);
        for (const auto& [start, length] : blocks_) {
            unmap(start, length);
        }
        blocks_ = std::exchange(other.blocks_, {});
        base_ = std::exchange(other.base_, nullptr);
        mapping_size_ = std::exchange(other.mapping_size_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

GuardedMemory::~GuardedMemory() {
    unmap(base_, mapping_size_);
    for (const auto& [start, length] : blocks_) {
        unmap(start, length);
    }
}

// Everything is mapped inaccessible first and just the data pages are opened, so the guards are
// never accessible, even briefly. region stays empty until the system calls have succeeded, so
// each early return hands back an unmapped region.
GuardedMemory GuardedMemory::map_with(size_t size, GuardedEdge edge, PageAccess access, size_t guard,
                                      std::string* error) {
    GuardedMemory region;
    const size_t page = page_size();
    // The two guards and the rounding up must not wrap.
    if (size == 0 || guard > SIZE_MAX / 4 || size > SIZE_MAX - 3 * page - 2 * guard) {
        if (error) {
            *error = "cannot map a guarded region of " + std::to_string(size) + " bytes";
        }
        return region;
    }
    // With 4096-byte pages, guard 0 gives 4096 bytes a side and guard 5000 gives 8192. A size of
    // 5000 takes two data pages.
    const size_t guard_bytes = guard == 0 ? page : (guard + page - 1) / page * page;
    const size_t data_pages = (size + page - 1) / page;
    const size_t total = data_pages * page + 2 * guard_bytes;
#if defined(_WIN32)
    // Reserve everything inaccessible, then commit the data pages.
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, total, MEM_RESERVE, PAGE_NOACCESS));
    if (base && access != PageAccess::None && !set_access(base + guard_bytes, data_pages * page, access)) {
        VirtualFree(base, 0, MEM_RELEASE);
        base = nullptr;
    }
#else
    void* mapping = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    auto* base = mapping == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapping);
    // region does not own the mapping yet, so a failure here has to give it back by hand.
    if (base && access != PageAccess::None && !set_access(base + guard_bytes, data_pages * page, access)) {
        munmap(base, total);
        base = nullptr;
    }
#endif
    if (!base) {
        if (error) {
            *error = "cannot map a guarded region of " + std::to_string(size) + " bytes: " + system_error();
        }
        return region;
    }
    region.base_ = base;
    region.mapping_size_ = total;
    region.size_ = size;
    // End shifts the data up by the unused part of its pages. For 5000 bytes on 4096-byte pages
    // with guard 0 that is 3192, so data runs from base + 7288 to base + 12288, where the trailing
    // guard begins.
    region.data_ = base + guard_bytes + (edge == GuardedEdge::Start ? 0 : data_pages * page - size);
    return region;
}

namespace {

// Mapping granularity: a page, or on Windows the 64 KiB an allocation
// starts on.
size_t block_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
#else
    return GuardedMemory::page_size();
#endif
}

// Maps length bytes inaccessible at exactly start, or nothing.
bool reserve_at(uintptr_t start, size_t length) {
    auto* want = reinterpret_cast<void*>(start);
#if defined(_WIN32)
    return VirtualAlloc(want, length, MEM_RESERVE, PAGE_NOACCESS) == want;
#else
    // MAP_FIXED would replace whatever the process already has at this address; without it an
    // occupied range is left alone.
    void* got = mmap(want, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (got == MAP_FAILED) {
        return false;
    }
    if (got != want) {  // a hint only: somewhere else is no use
        munmap(got, length);
        return false;
    }
    return true;
#endif
}

}  // namespace

GuardedMemory GuardedMemory::windows(size_t size, std::span<const std::pair<size_t, size_t>> windows,
                                     std::string* error) {
    for (const auto& [offset, length] : windows) {
        // offset > size is tested first, so size - offset cannot wrap.
        if (length == 0 || offset > size || length > size - offset) {
            if (error) {
                *error = "window " + std::to_string(offset) + " + " + std::to_string(length) + " lies outside " +
                         std::to_string(size) + " bytes";
            }
            return {};
        }
    }
    std::string reserve_error;
    // The reason is kept apart from *error because a failure here is not final: the windows may
    // still fit one by one.
    GuardedMemory whole = reserve(size, GuardedEdge::End, &reserve_error);
    if (whole.mapped()) {
        for (const auto& [offset, length] : windows) {
            if (!whole.protect(offset, length, PageAccess::ReadWrite, error)) {
                return {};
            }
        }
        return whole;
    }
    // Window by window: blocks of whole mapping units, one inaccessible unit
    // on each side of every window, merged where they meet.
    const size_t unit = block_size();
    const size_t span_units = (size + unit - 1) / unit + 2;
    if (span_units > UINTPTR_MAX / unit) {
        if (error) {
            *error = reserve_error;
        }
        return {};
    }
    // Ends tried 16 MiB apart, from the lowest that leaves room below.
    const uintptr_t step = uintptr_t{16} << 20;
    // The first multiple of 16 MiB above the span, which leaves room for the inaccessible unit
    // below start. For size 0x90000000 and 4096-byte units the span is 0x90002000, end 0x91000000
    // and start 0x01000000.
    uintptr_t end = (span_units * unit + step) / step * step;
    // The upper limit keeps the rounding up and the trailing unit from wrapping. In 32 bits,
    // 0xFF000000 plus the step wraps to 0, which end >= size catches.
    for (int tries = 0; tries < 4096 && end <= UINTPTR_MAX - 2 * unit && end >= size; ++tries, end += step) {
        const uintptr_t start = end - size;
        std::vector<std::pair<uintptr_t, uintptr_t>> blocks;
        for (const auto& [offset, length] : windows) {
            // With 4096-byte units, a window of 0x20 bytes at address 0x5010 gives low 0x4000 and
            // high 0x7000: the unit at 0x5000 holds the window, the ones at 0x4000 and 0x6000
            // guard it.
            const uintptr_t low = (start + offset) / unit * unit - unit;
            const uintptr_t high = (start + offset + length + unit - 1) / unit * unit + unit;
            blocks.emplace_back(low, high);
        }
        // Once sorted, a block can only meet the last one merged. Overlapping blocks must become
        // one, or reserve_at() would find the shared units taken.
        std::sort(blocks.begin(), blocks.end());
        std::vector<std::pair<uintptr_t, uintptr_t>> merged;
        for (const auto& block : blocks) {
            if (!merged.empty() && block.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, block.second);
            } else {
                merged.push_back(block);
            }
        }
        GuardedMemory region;
        bool placed = true;
        for (const auto& [low, high] : merged) {
            if (!reserve_at(low, high - low)) {
                placed = false;
                break;
            }
            // Recorded before its pages are opened, so that if this or a later block fails,
            // region's destructor unmaps it before the next start is tried.
            region.blocks_.emplace_back(reinterpret_cast<uint8_t*>(low), high - low);
            if (!set_access(reinterpret_cast<uint8_t*>(low + unit), high - low - 2 * unit, PageAccess::ReadWrite)) {
                placed = false;
                break;
            }
        }
        if (placed) {
            region.data_ = reinterpret_cast<uint8_t*>(start);
            region.size_ = size;
            return region;
        }
    }
    if (error) {
        *error = reserve_error + "; nor does the address space hold its windows at their places";
    }
    return {};
}

std::pair<uint8_t*, size_t> GuardedMemory::pages_of(size_t offset, size_t length, const char* verb,
                                                    std::string* error) const {
    // A region with blocks_ is turned away because the pages between its windows may belong to
    // something else in the process.
    if (!data_ || !blocks_.empty() || length == 0 || offset > size_ || length > size_ - offset) {
        if (error) {
            *error = std::string("cannot ") + verb + " bytes " + std::to_string(offset) + " + " +
                     std::to_string(length) + " of a " + std::to_string(size_) + "-byte region";
        }
        return {nullptr, 0};
    }
    const size_t page = page_size();
    // With 4096-byte pages and data_ at 0x7FF6, offset 2 and length 3 cover 0x7FF8 to 0x7FFB,
    // which widens to the page from 0x7000 to 0x8000.
    const auto first = reinterpret_cast<uintptr_t>(data_ + offset) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(data_ + offset + length) + page - 1) / page * page;
    return {reinterpret_cast<uint8_t*>(first), end - first};
}

bool GuardedMemory::protect(size_t offset, size_t length, PageAccess access, std::string* error) {
    const auto [start, bytes] = pages_of(offset, length, "protect", error);
    if (!start) {
        return false;
    }
    if (!set_access(start, bytes, access)) {
        if (error) {
            *error = "cannot change page access: " + system_error();
        }
        return false;
    }
    return true;
}

bool GuardedMemory::release(size_t offset, size_t length, std::string* error) {
    const auto [start, bytes] = pages_of(offset, length, "release", error);
    if (!start) {
        return false;
    }
#if defined(_WIN32)
    // Decommitted and committed again: fresh pages read as zero.
    DWORD old = 0;
    const bool done = VirtualFree(start, bytes, MEM_DECOMMIT) != 0 &&
                      VirtualAlloc(start, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr &&
                      VirtualProtect(start, bytes, PAGE_READWRITE, &old) != 0;
#else
    // Drops the contents but keeps the mapping and its access; munmap would leave a hole between
    // the guards that another mapping could take.
    const bool done = madvise(start, bytes, MADV_DONTNEED) == 0;
#endif
    if (!done) {
        if (error) {
            *error = "cannot release pages: " + system_error();
        }
        return false;
    }
    return true;
}

}  // namespace hostkit
