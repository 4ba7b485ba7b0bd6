// What a check found, as its child sends it to plughost check: a run of
// fields, each a tag byte, a length (four bytes, least significant first)
// and that many bytes; a case's fields nest inside its own.  The parent
// reads it as untrusted, since the library under test shares the child's
// address space: every length is held to the bytes left, and anything but
// the one form the encoder writes is refused, with why.
#pragma once

#include <string>
#include <string_view>

#include "contract/checks.h"

namespace plughost {

std::string encode_result(const contract::CheckResult& result);

// True, with the result, when bytes are exactly one that encode_result
// writes; otherwise false, with *why naming what is wrong and where.
bool decode_result(std::string_view bytes, contract::CheckResult* result, std::string* why);

}  // namespace plughost
