// Address space with inaccessible guard pages around it, for placing a
// host's buffers so that any access past their ends faults at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

class GuardedRegion {
public:
    // Reserves `guard` bytes of PROT_NONE, `usable` bytes that may be read and
    // written, and `guard` bytes of PROT_NONE again.  Pages of the usable part
    // are made only when touched.  Exits with a message when the system
    // refuses.
    GuardedRegion(size_t usable, size_t guard);
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;

    uint8_t* begin() const { return usable_; }
    uint8_t* end() const { return usable_ + size_; }
    size_t size() const { return size_; }

    // Gives the pages covering [offset, offset + length) back to the system;
    // they read as zero again.
    void release(size_t offset, size_t length);

private:
    uint8_t* usable_ = nullptr;
    size_t size_ = 0;
};

inline constexpr size_t kPage = 4096;

}  // namespace fuzz
