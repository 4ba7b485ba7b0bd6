#include "file_reader.h"

#include <algorithm>

#include "regular_file.h"

namespace objfile {

namespace {

// Reads the regular file at path, whole when whole is set (and refused
// when larger than limit), else its first limit bytes.
// A path that is not a regular file also puts what it is into *refused.
std::optional<std::vector<unsigned char>> read_regular(const std::string& path, uint64_t limit, bool whole,
                                                       std::string* error, std::string* refused = nullptr) {
    const auto fail = [&](const std::string& why) {
        if (error) {
            *error = path + ": " + why;
        }
        return std::nullopt;
    };
    RegularFile file(path);
    if (!file.is_open()) {
        if (refused && file.not_regular()) {
            *refused = file.why();
        }
        return fail(file.why());
    }
    if (whole && file.size() > limit) {
        return fail("is " + std::to_string(file.size()) + " bytes, larger than the " + std::to_string(limit) +
                    " a plug-in library may be");
    }
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    while (data.size() < limit) {
        const std::optional<size_t> got =
            file.read_some(chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit - data.size())));
        if (!got) {
            return fail(file.why());
        }
        if (*got == 0) {
            return data;
        }
        data.insert(data.end(), chunk, chunk + *got);
    }
    if (whole) {
        const std::optional<size_t> more = file.read_some(chunk, 1);
        if (!more) {
            return fail(file.why());
        }
        if (*more != 0) {
            return fail("grew past " + std::to_string(limit) + " bytes while it was read");
        }
    }
    return data;
}

}  // namespace

std::optional<FileReader> FileReader::open(const std::string& path, std::string* error) {
    std::optional<std::vector<unsigned char>> data = read_regular(path, max_file, true, error);
    if (!data) {
        return std::nullopt;
    }
    return FileReader(std::move(*data));
}

std::optional<FileReader> FileReader::open_start(const std::string& path, size_t n, std::string* error,
                                                 std::string* refused) {
    std::optional<std::vector<unsigned char>> data = read_regular(path, n, false, error, refused);
    if (!data) {
        return std::nullopt;
    }
    return FileReader(std::move(*data));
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
