// Bounds-checked reads of a whole binary file, in either byte order.  The
// first read past the end records why, and every later read yields 0, so a
// parser runs straight through and reports once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace objfile {

class FileReader {
public:
    explicit FileReader(std::vector<unsigned char> data) : data_(std::move(data)) {}

    // A library larger than this is not a plug-in; refusing it before a
    // read keeps a wrong path (a disk image) from costing its size.
    static constexpr uint64_t max_file = uint64_t{256} << 20;

    // The file at path whole, or nothing with why in *error.  Only a
    // regular file is read, opened without blocking (a FIFO, a device, a
    // folder is refused by its kind), and only one of at most max_file
    // bytes.
    static std::optional<FileReader> open(const std::string& path, std::string* error);
    // The same for at most the first n bytes, of a file of any size.  A
    // path that names something other than a regular file also puts what
    // it is, without the path, into *refused ("is a FIFO, not a regular
    // file"), which one that cannot be opened at all leaves empty.
    static std::optional<FileReader> open_start(const std::string& path, size_t n, std::string* error,
                                                std::string* refused = nullptr);

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    void fail(const std::string& why) {
        if (problem_.empty()) {
            problem_ = why;
        }
    }
    uint64_t size() const { return data_.size(); }
    // The bytes read, for a caller that looks at them whole.
    std::span<const unsigned char> bytes() const { return data_; }
    void set_big_endian(bool big) { big_endian_ = big; }

    uint64_t read(uint64_t offset, unsigned width, const char* what);
    uint8_t u8(uint64_t offset, const char* what) { return static_cast<uint8_t>(read(offset, 1, what)); }
    uint16_t u16(uint64_t offset, const char* what) { return static_cast<uint16_t>(read(offset, 2, what)); }
    uint32_t u32(uint64_t offset, const char* what) { return static_cast<uint32_t>(read(offset, 4, what)); }
    // A NUL-terminated string at offset; names in these tables are short.
    std::string text(uint64_t offset, const char* what);

private:
    static constexpr size_t max_name = 4096;
    std::vector<unsigned char> data_;
    std::string problem_;
    bool big_endian_ = false;
};

}  // namespace objfile
