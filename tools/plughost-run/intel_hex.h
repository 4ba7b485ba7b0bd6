// Programs for the machine as Intel hex, the format SDCC's and binutils'
// linkers write: data records (type 00) at their 16-bit addresses, an end
// record (01), and extended-address records (02, 04) only when they keep
// the data inside the 64 KiB space.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "machine.h"

namespace plughost_run {

// Bad input: the message names the line and what is wrong with it.  It
// quotes the input's bytes, so it is kept whole as a std::string, never
// cut at a NUL by what().
class HexError : public std::runtime_error {
public:
    explicit HexError(std::string message) : std::runtime_error("bad Intel hex"), message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// Reads Intel hex text into a program; a page holding any byte of a data
// record is filled.  Strictly: the text ends with one end record, which
// holds no data and after which comes nothing but blank lines, and no two
// data records write the same byte.  A linker writes nothing else, so
// anything else is a file cut short, two files joined or not a program.
Program parse_intel_hex(const std::string& text);

}  // namespace plughost_run
