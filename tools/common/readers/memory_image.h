// A raw image of physical memory: byte n of the file is physical address
// base + n.
// Reads past its end are an InputError that says what needed the address,
// so a short image is reported, never read as zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plughost::readers {

class MemoryImage {
public:
    MemoryImage() = default;
    explicit MemoryImage(std::vector<uint8_t> bytes, uint32_t base = 0) : bytes_(std::move(bytes)), base_(base) {}

    uint64_t size() const { return bytes_.size(); }
    uint32_t base() const { return base_; }
    bool contains(uint32_t address) const { return address >= base_ && address - base_ < bytes_.size(); }
    // All of address .. address + length - 1, without wrapping past 2^32.
    bool contains(uint32_t address, uint32_t length) const {
        return contains(address) && uint64_t{address} - base_ + length <= bytes_.size();
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // what names the use of the address, e.g. "directory entry 3".
    uint8_t read8(uint32_t address, std::string_view what) const;
    void write8(uint32_t address, uint8_t value, std::string_view what);
    // Little-endian, byte k at address + k.  A word that is not wholly
    // inside the image is an InputError naming the word's address.
    uint32_t read32(uint32_t address, std::string_view what) const;

private:
    [[noreturn]] void out_of_range(uint32_t address, std::string_view what) const;
    std::vector<uint8_t> bytes_;
    uint32_t base_ = 0;
};

// Images are capped at 1 GiB: a physical memory larger than that is not
// what this tool is for, and a wrong path should fail fast.
inline constexpr size_t kMaxImageBytes = size_t{1} << 30;

// An image larger than the 4 GiB address space past base is an InputError.
MemoryImage read_memory_image(const std::string& path, uint32_t base = 0);

}  // namespace plughost::readers
