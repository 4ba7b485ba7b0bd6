// The console's bytes as the program writes them, one at a time: decoded
// as UTF-8 for the JSON and the picture, and summed for --compare, in
// memory that does not grow with the output.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plughost_run {

inline constexpr char32_t kReplacement = U'\uFFFD';

// UTF-8 decoded a byte at a time, as a terminal decodes it.  Bytes that are
// not UTF-8 become U+FFFD: a byte that cannot start a sequence is one, and
// so is the valid start of a sequence that the next byte (or the end) cuts
// off, after which that next byte is read afresh; overlong forms,
// surrogates and values past U+10FFFF are never valid starts.  (This is
// the WHATWG decoder's rule, the one browsers follow.)  At most 3 bytes
// wait for the rest of their sequence.
class Utf8Stream {
public:
    // Calls emit(char32_t) for each code point the byte completes.
    template <typename Emit>
    void push(uint8_t byte, Emit&& emit) {
        if (count_ > 0) {
            if (continues(byte)) {
                code_ = (code_ << 6) | (byte & 0x3Fu);
                if (++count_ == need_) {
                    count_ = 0;
                    emit(static_cast<char32_t>(code_));
                }
                return;
            }
            count_ = 0;
            emit(kReplacement);
        }
        start(byte, emit);
    }

    // The end of the output: a sequence left waiting is cut off.
    template <typename Emit>
    void finish(Emit&& emit) {
        if (count_ > 0) {
            count_ = 0;
            emit(kReplacement);
        }
    }

private:
    template <typename Emit>
    void start(uint8_t byte, Emit& emit) {
        if (byte < 0x80) {
            emit(static_cast<char32_t>(byte));
        } else if (byte >= 0xC2 && byte <= 0xF4) {
            lead_ = byte;
            need_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            code_ = byte & (0x7Fu >> need_);
            count_ = 1;
        } else {
            emit(kReplacement);
        }
    }

    // Whether byte may come next: a continuation byte, and for the second
    // byte of a sequence only those that keep it shortest, out of the
    // surrogates and within U+10FFFF.
    bool continues(uint8_t byte) const {
        if (count_ == 1) {
            switch (lead_) {
                case 0xE0:
                    return byte >= 0xA0 && byte <= 0xBF;
                case 0xED:
                    return byte >= 0x80 && byte <= 0x9F;
                case 0xF0:
                    return byte >= 0x90 && byte <= 0xBF;
                case 0xF4:
                    return byte >= 0x80 && byte <= 0x8F;
                default:
                    break;
            }
        }
        return (byte & 0xC0u) == 0x80u;
    }

    uint8_t lead_ = 0;
    unsigned need_ = 0;
    unsigned count_ = 0;  // bytes of the sequence so far; 0 when none waits
    uint32_t code_ = 0;
};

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
