// What a plug-in's object files must not hold, beyond the rules its linked
// file keeps (contract/binary_checks.h): static constructors, exception
// tables, type info, or references to the allocator or the C++ runtime.
// Returns one line per fault, empty when the objects are clean.
#pragma once

#include <string>
#include <vector>

namespace testkit {

std::string object_faults(const std::vector<std::string>& objects);

// A CMake list ("a.o;b.o") as its items.
std::vector<std::string> split_list(const std::string& list);

}  // namespace testkit
