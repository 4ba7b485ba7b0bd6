// Programs for the machine as Intel hex, the format SDCC's and binutils'
// linkers write: data records (type 00) at their 16-bit addresses, an end
// record (01), and extended-address records (02, 04) only when they keep
// the data inside the 64 KiB space.
#pragma once

#include <stdexcept>
#include <string>

#include "machine.h"

namespace plughost_run {

// Bad input: the message names the line and what is wrong with it.
class HexError : public std::runtime_error {
public:
    explicit HexError(const std::string& message) : std::runtime_error(message) {}
};

// Reads Intel hex text into a program; a page holding any byte of a data
// record is filled.
Program parse_intel_hex(const std::string& text);

}  // namespace plughost_run
