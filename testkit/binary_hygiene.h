// The rules every plug-in binary keeps, as checks that say what broke: it
// exports exactly its entry points, needs nothing at run time beyond the C
// library, imports no allocator and nothing of the C++ runtime, and its
// objects hold no static constructors, exception tables or type info.
// Each returns one line per fault, empty when the binary is clean.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testkit {

// What the C start-up files of every shared library reference, weakly.
const std::set<std::string>& startup_imports();

std::string export_faults(const std::string& library, const std::set<std::string>& exports);
std::string needed_library_faults(const std::string& library);
// Every import must be in allowed (names compared without their @version).
std::string import_faults(const std::string& library, const std::set<std::string>& allowed);
std::string object_faults(const std::vector<std::string>& objects);

// A CMake list ("a.o;b.o") as its items.
std::vector<std::string> split_list(const std::string& list);

}  // namespace testkit
