/*
 * Gives bounds-checked access to a memory image by physical address, and loads one from a file.
 * The accessors ask contains() first and leave the error to out_of_range, which never returns, so
 * the indexing after it needs no further test.
 */
#include "memory_image.h"

#include <string>

#include "file_bytes.h"
#include "hostkit/hex_text.h"
#include "input_error.h"

namespace plughost::readers {

using hostkit::hex32;

void MemoryImage::out_of_range(uint32_t address, std::string_view what) const {
    // An empty image has no last address to print; otherwise a base of 0x1000 and 16 bytes end at
    // 0x100f.
    const std::string held = bytes_.empty() ? std::string("is empty")
                                            : "holds only " + hex32(base_) + "-" +
                                                  hex32(static_cast<uint32_t>(base_ + bytes_.size() - 1)) + " (" +
                                                  std::to_string(bytes_.size()) + " bytes)";
    throw InputError(held + ", too short for " + std::string(what) + " at " + hex32(address));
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
    // The word is checked whole, so the error names its first address and not the byte that fell
    // outside.
    if (!contains(address, 4)) {
        out_of_range(address, what);
    }
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        value |= uint32_t{read8(address + k, what)} << (8 * k);
    }
    return value;
}

MemoryImage read_memory_image(const std::string& path, uint32_t base) {
    std::vector<uint8_t> bytes = read_file(path, kMaxImageBytes);
    // Added in 64 bits so the sum cannot wrap; 4096 bytes at 0xfffff000 end exactly at 4 GiB and
    // pass, 4097 do not.
    if (uint64_t{base} + bytes.size() > (uint64_t{1} << 32)) {
        throw InputError("(" + std::to_string(bytes.size()) + " bytes) does not fit below 4 GiB when it starts at " +
                         hex32(base));
    }
    return MemoryImage(std::move(bytes), base);
}

}  // namespace plughost::readers
