// Reads a built binary through binutils (nm, readelf), for tests that hold
// a plug-in to its hygiene: what it exports, what it needs at run time,
// what its objects contain.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testkit {

struct CommandOutput {
    int status = -1;  // exit status, or -1 when it could not be run
    std::string text;
};

// Runs a shell command and collects its standard output.
CommandOutput run_command(const std::string& command);

// Names of the dynamic symbols a shared library defines.
std::set<std::string> defined_dynamic_symbols(const std::string& path, std::string* error);
// Names of the dynamic symbols it needs from elsewhere.
std::set<std::string> undefined_dynamic_symbols(const std::string& path, std::string* error);
// Its NEEDED entries.
std::vector<std::string> needed_libraries(const std::string& path, std::string* error);
// Section names of an object file or library.
std::set<std::string> section_names(const std::string& path, std::string* error);
// Every symbol name in an object file's symbol table.
std::set<std::string> all_symbols(const std::string& path, std::string* error);

}  // namespace testkit
