#include "file_reader.h"

#include <fstream>
#include <iterator>

namespace objfile {

std::optional<FileReader> FileReader::open(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot open " + path;
        }
        return std::nullopt;
    }
    return FileReader(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
}

uint64_t FileReader::read(uint64_t offset, unsigned width, const char* what) {
    if (!ok()) {
        return 0;
    }
    if (offset > data_.size() || data_.size() - offset < width) {
        fail(std::string("the file ends inside ") + what);
        return 0;
    }
    // In range, so it fits a size_t on 32-bit hosts too.
    const size_t at = static_cast<size_t>(offset);
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned byte = big_endian_ ? width - 1 - i : i;
        value |= uint64_t{data_[at + byte]} << (8 * i);
    }
    return value;
}

std::string FileReader::text(uint64_t offset, const char* what) {
    std::string s;
    for (uint64_t i = offset; ok(); ++i) {
        if (i >= data_.size()) {
            fail(std::string("the file ends inside ") + what);
        } else if (data_[static_cast<size_t>(i)] == 0) {
            return s;
        } else if (s.size() == max_name) {
            fail(std::string(what) + " is longer than " + std::to_string(max_name) + " bytes");
        } else {
            s += static_cast<char>(data_[static_cast<size_t>(i)]);
        }
    }
    return {};
}

}  // namespace objfile
