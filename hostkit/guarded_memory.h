// Memory with inaccessible pages on both sides (PROT_NONE, PAGE_NOACCESS), so that a plug-in touching
// a byte just before or just after the data it was given faults at once
// instead of quietly corrupting or reading a neighbour.
//
// The data sits either at the very start of its first page or at the very
// end of its last one, so on that side the first byte beyond it is
// already inaccessible.  The data's own pages can be narrowed further
// (read-only, write-only, none) a page at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hostkit {

enum class PageAccess { None, ReadOnly, WriteOnly, ReadWrite };

// Which edge of the data lies exactly on a page boundary.
enum class GuardedEdge { Start, End };

class GuardedMemory {
public:
    GuardedMemory() = default;
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;
    GuardedMemory(GuardedMemory&& other) noexcept;
    GuardedMemory& operator=(GuardedMemory&& other) noexcept;
    ~GuardedMemory();

    // Maps size bytes (at least 1) of zeroed read/write memory between two
    // inaccessible pages.  Pages are reserved lazily, so a large region
    // costs only the pages that are touched.  On failure returns an empty
    // region with the reason in *error.
    static GuardedMemory map(size_t size, GuardedEdge edge, std::string* error) {
        return map_with(size, edge, PageAccess::ReadWrite, 0, error);
    }
    // The same with at least guard bytes of inaccessible pages on each
    // side instead of one page, for pointers that may stray far: a glyph
    // table indexed from far below its one glyph, a pointer placed in the
    // middle of a guard.
    static GuardedMemory map_between_guards(size_t size, size_t guard, GuardedEdge edge, std::string* error) {
        return map_with(size, edge, PageAccess::ReadWrite, guard, error);
    }
    // The same address range with every data page inaccessible, for a
    // buffer far larger than what is ever touched: only the pages opened
    // with protect() take memory, and a memory checker (Valgrind) tracks
    // only those instead of every byte of the range.
    static GuardedMemory reserve(size_t size, GuardedEdge edge, std::string* error) {
        return map_with(size, edge, PageAccess::None, 0, error);
    }

    // size bytes (data() ending on a page boundary) of which only the
    // windows, (offset, length) pairs, are zeroed read/write memory.  Where
    // the address space has room, the whole range is reserved inaccessible
    // around them, as reserve() does.  Where it has not (a 32-bit process
    // holds no free 2.4 GB stretch), each window is mapped on its own,
    // between inaccessible blocks, at the address it has from one chosen
    // start, and the rest of the range is whatever else the process keeps
    // there: touch nothing but the windows.  Such a region cannot be
    // protect()ed.
    static GuardedMemory windows(size_t size, std::span<const std::pair<size_t, size_t>> windows, std::string* error);

    bool mapped() const { return data_ != nullptr; }
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    // Sets the access of every page that holds any byte of data()[offset,
    // offset + length).  Write-only is what the platform makes of it: x86
    // and Arm page tables cannot refuse reads of a writable page, and
    // Windows has no such pages.  False, with the reason in *error, when
    // the range is outside the data or the system refuses.
    bool protect(size_t offset, size_t length, PageAccess access, std::string* error);
    bool protect_all(PageAccess access, std::string* error) { return protect(0, size_, access, error); }

    // Gives every page that holds any byte of data()[offset, offset +
    // length) back to the system, for read/write pages: the whole of each
    // page reads as zero again and takes no memory until touched, so a long
    // run over a large region does not pile up resident pages.  False, with
    // the reason in *error, when the range is empty or outside the data,
    // the region was mapped window by window, or the system refuses.
    bool release(size_t offset, size_t length, std::string* error);

    static size_t page_size();

private:
    // The pages that hold any byte of data()[offset, offset + length), or
    // null with "cannot VERB bytes ..." in *error for a range outside the
    // data or a region mapped window by window.
    std::pair<uint8_t*, size_t> pages_of(size_t offset, size_t length, const char* verb, std::string* error) const;

    // guard: inaccessible bytes on each side, rounded up to whole pages; 0
    // for one page.
    static GuardedMemory map_with(size_t size, GuardedEdge edge, PageAccess access, size_t guard, std::string* error);

    // The blocks of a region mapped window by window; empty otherwise.
    std::vector<std::pair<uint8_t*, size_t>> blocks_;
    uint8_t* base_ = nullptr;  // the leading guard
    size_t mapping_size_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace hostkit
