/*
 * Bounds-checked access to bytes that stand for memory starting at base_, and the loader that
 * builds such an image from a file. Reads and writes test the address first and hand a miss to
 * out_of_range, which throws, so indexing happens only inside the block. Read failures from
 * read_file pass through unchanged.
 */
#include "memory_image.h"

#include <cstdio>

#include "file_bytes.h"
#include "input_error.h"

namespace plughost::readers {

void MemoryImage::out_of_range(uint32_t address, std::string_view what) const {
    char text[96];
    // An empty image has no last address to print: size() - 1 would wrap.
    if (bytes_.empty()) {
        std::snprintf(text, sizeof text, "is empty, too short for");
    } else {
        std::snprintf(text, sizeof text, "holds only 0x%08x-0x%08x (%zu bytes), too short for", base_,
                      static_cast<uint32_t>(base_ + bytes_.size() - 1), bytes_.size());
    }
    char at[16];
    std::snprintf(at, sizeof at, "0x%08x", address);
    throw InputError(std::string(text) + " " + std::string(what) + " at " + at);
}

uint8_t MemoryImage::read8(uint32_t address, std::string_view what) const {
    if (!contains(address)) {
        out_of_range(address, what);
    }
    return bytes_[address - base_];
}

void MemoryImage::write8(uint32_t address, uint8_t value, std::string_view what) {
    if (!contains(address)) {
        out_of_range(address, what);
    }
    bytes_[address - base_] = value;
}

uint32_t MemoryImage::read32(uint32_t address, std::string_view what) const {
    // Testing all four bytes up front makes the error name the word's start, not the first byte
    // missing.
    if (!contains(address, 4)) {
        out_of_range(address, what);
    }
    uint32_t value = 0;
    // Little-endian: bytes 78 56 34 12 give 0x12345678.
    for (uint32_t k = 0; k < 4; ++k) {
        value |= uint32_t{read8(address + k, what)} << (8 * k);
    }
    return value;
}

MemoryImage read_memory_image(const std::string& path, uint32_t base) {
    std::vector<uint8_t> bytes = read_file(path, kMaxImageBytes);
    // Summed in 64 bits because 32 would wrap; 0x1000 bytes at 0xFFFFF000 end exactly at 4 GiB and
    // are accepted.
    if (uint64_t{base} + bytes.size() > (uint64_t{1} << 32)) {
        char text[128];
        std::snprintf(text, sizeof text, "(%zu bytes) does not fit below 4 GiB when it starts at 0x%08x", bytes.size(),
                      base);
        throw InputError(text);
    }
    return MemoryImage(std::move(bytes), base);
}

}  // namespace plughost::readers
