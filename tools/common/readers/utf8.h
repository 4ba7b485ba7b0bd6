// UTF-8 text to code points, strictly: overlong forms, surrogates, values
// above U+10FFFF and cut-off sequences are an InputError naming the byte
// offset, so a bad file never turns into a picture of noise.  The same
// rules a byte at a time, each bad sequence one U+FFFD, for output that
// must be shown whatever it holds (plughost-run's console).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plughost::readers {

std::u32string decode_utf8(std::string_view text);

// One code point as UTF-8 (for messages and for font tables).
std::string encode_utf8(char32_t code_point);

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
    // Calls emit(char32_t) for each code point the byte completes, and
    // emit(kReplacement) for each sequence that is not UTF-8.
    template <typename Emit>
    void push(uint8_t byte, Emit&& emit) {
        push(byte, emit, [&emit] { emit(kReplacement); });
    }

    // The same, with bad() called in place of each U+FFFD, for a reader
    // that refuses what is not UTF-8 (decode_utf8); the bad sequence began
    // waiting() bytes, as they were before this push, before this byte.
    template <typename Emit, typename Bad>
    void push(uint8_t byte, Emit&& emit, Bad&& bad) {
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
            bad();
        }
        if (byte < 0x80) {
            emit(static_cast<char32_t>(byte));
        } else if (byte >= 0xC2 && byte <= 0xF4) {
            lead_ = byte;
            need_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            code_ = byte & (0x7Fu >> need_);
            count_ = 1;
        } else {
            bad();
        }
    }

    // The end of the text: a sequence left waiting is cut off, one U+FFFD
    // to emit, or a call of bad.
    template <typename Emit>
    void finish(Emit&& emit) {
        end([&emit] { emit(kReplacement); });
    }
    template <typename Bad>
    void end(Bad&& bad) {
        if (count_ > 0) {
            count_ = 0;
            bad();
        }
    }

    // The bytes of a sequence begun and not yet complete.
    unsigned waiting() const { return count_; }

private:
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

// Text as valid UTF-8, for a report that must be: what is not UTF-8
// becomes U+FFFD as Utf8Stream replaces it (one for each bad sequence, as
// plughost-run's console shows it), so that a library path or message of
// any bytes still gives valid JSON and XML.
std::string repaired_utf8(std::string_view text);

}  // namespace plughost::readers
