// The console's bytes as the program writes them, one at a time, summed
// for --compare in memory that does not grow with the output (the JSON and
// the picture decode them with readers::Utf8Stream).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plughost_run {

// What --compare holds of a run's console output: its length, a 64-bit
// FNV-1a hash of all of it, and its first kKept bytes.  A later run given
// an earlier one's digest finds the first byte where they part within
// those; past them only the length and the hash can tell them apart.
class OutputDigest {
public:
    static constexpr size_t kKept = 65536;

    explicit OutputDigest(const OutputDigest* earlier = nullptr) : earlier_(earlier) {}

    void add(uint8_t byte) {
        hash_ = (hash_ ^ byte) * 0x100000001B3u;
        if (length_ < kKept) {
            kept_.push_back(static_cast<char>(byte));
            if (earlier_ != nullptr && !parted_ &&
                (length_ >= earlier_->kept_.size() || static_cast<uint8_t>(earlier_->kept_[length_]) != byte)) {
                parted_ = length_;
            }
        }
        ++length_;
    }

    uint64_t length() const { return length_; }
    bool same_as(const OutputDigest& other) const { return length_ == other.length_ && hash_ == other.hash_; }

    // Where this output first differs from the earlier one it was given,
    // when that lies within the bytes kept; nullopt when it does not, or
    // when they do not differ.
    std::optional<uint64_t> parted_from_earlier() const {
        if (parted_) {
            return parted_;
        }
        if (earlier_ != nullptr && length_ != earlier_->length_) {
            const uint64_t shorter = std::min(length_, earlier_->length_);
            if (shorter <= kKept) {
                return shorter;  // one is the start of the other
            }
        }
        return std::nullopt;
    }

private:
    const OutputDigest* earlier_;
    uint64_t length_ = 0;
    uint64_t hash_ = 0xCBF29CE484222325u;
    std::string kept_;
    std::optional<uint64_t> parted_;
};

}  // namespace plughost_run
