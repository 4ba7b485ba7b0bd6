// UTF-8 text to code points, strictly: overlong forms, surrogates, values
// above U+10FFFF and cut-off sequences are an InputError naming the byte
// offset, so a bad file never turns into a picture of noise.
#pragma once

#include <string>
#include <string_view>

namespace plughost::readers {

std::u32string decode_utf8(std::string_view text);

// One code point as UTF-8 (for messages and for font tables).
std::string encode_utf8(char32_t code_point);

}  // namespace plughost::readers

namespace plughost::readers {

// Text as valid UTF-8, for a report that must be: each byte that starts no
// valid sequence (as decode_utf8 reads them) becomes U+FFFD, so that a
// library path or message of any bytes still gives valid JSON and XML.
std::string repaired_utf8(std::string_view text);

}  // namespace plughost::readers
