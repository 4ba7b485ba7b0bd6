// Reading a fuzzer's input as a stream of little-endian fields, and writing
// one the same way for seeds.  Past the end every field reads as zero, so any
// input decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    uint8_t u8() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            value |= uint32_t{u8()} << (8 * k);
        }
        return value;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }

private:
    const uint8_t* data_;
    size_t size_;
};

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            u8(v >> (8 * k));
        }
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
};

}  // namespace fuzz
