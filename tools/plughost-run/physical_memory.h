// The 32-bit physical memory behind a paged run, sparse: 4 KiB frames made
// on first write, found by frame number in one table; every byte never
// written reads as junk that depends on its address, so an MMU that reads
// the wrong place reads nonsense rather than a helpful zero.  The bus is
// called nine times for each CPU access (thirteen on a page's first), so
// the look-up is two loads and no search, inline in the bus.  The table's
// pages are zero from the system until a frame is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace plughost_run {

class PhysicalMemory {
public:
    explicit PhysicalMemory(uint64_t seed)
        : salt_(static_cast<uint32_t>(seed * 0x2545F4914F6CDD1Du >> 32)),
          frames_(static_cast<Frame**>(std::calloc(kFrames, sizeof(Frame*)))) {
        if (frames_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;
    ~PhysicalMemory() {
        for (Frame* frame : made_) {
            delete frame;
        }
        std::free(frames_);
    }

    uint8_t read8(uint32_t address) const {
        const Frame* frame = frames_[address >> 12];
        return frame != nullptr ? (*frame)[address & 4095] : junk(address);
    }
    void write8(uint32_t address, uint8_t value) {
        Frame* frame = frames_[address >> 12];
        if (frame == nullptr) {
            frame = make(address);
        }
        (*frame)[address & 4095] = value;
    }
    uint32_t read32(uint32_t address) const {
        uint32_t value = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            value |= uint32_t{read8(address + k)} << (8 * k);
        }
        return value;
    }
    void write32(uint32_t address, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k) {
            write8(address + k, static_cast<uint8_t>(value >> (8 * k)));
        }
    }
    uint8_t junk(uint32_t address) const {
        uint32_t x = address ^ salt_;
        x = (x ^ (x >> 16)) * 0x7FEB352Du;
        x = (x ^ (x >> 15)) * 0x846CA68Bu;
        return static_cast<uint8_t>(x ^ (x >> 16));
    }

private:
    using Frame = std::array<uint8_t, 4096>;
    static constexpr size_t kFrames = size_t{1} << 20;
    Frame* make(uint32_t address) {
        auto* frame = new Frame;
        made_.push_back(frame);
        const uint32_t base = address & ~4095u;
        for (uint32_t i = 0; i < 4096; ++i) {
            (*frame)[i] = junk(base + i);
        }
        frames_[address >> 12] = frame;
        return frame;
    }

    uint32_t salt_;
    Frame** frames_;
    std::vector<Frame*> made_;
};

}  // namespace plughost_run
