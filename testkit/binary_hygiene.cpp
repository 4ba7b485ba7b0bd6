/*
 * Looks through object files for sections and symbols that betray use of the C++ runtime.
 * split_list supplies the paths and object_faults reads them one by one, gathering findings as
 * text so that one run shows them all. An empty result means success.
 */
#include "binary_hygiene.h"

#include <algorithm>
#include <sstream>

#include "objfile/elf_file.h"

namespace testkit {

std::string object_faults(const std::vector<std::string>& objects) {
    // Without this, a check given no files would pass having read nothing.
    if (objects.empty()) {
        return "no object files given\n";
    }
    std::string faults;
    for (const std::string& object : objects) {
        std::string error;
        const auto file = objfile::read_elf_file(object, &error);
        if (!file) {
            // An unreadable object counts as a fault, and the rest are still checked.
            faults += error + "\n";
            continue;
        }
        for (const char* forbidden : {".init_array", ".ctors", ".gcc_except_table"}) {
            const auto& names = file->section_names;
            if (std::find(names.begin(), names.end(), forbidden) != names.end()) {
                faults += object + " has " + forbidden + "\n";
            }
        }
        for (const objfile::ElfSymbol& s : file->symbols) {
            const std::string& symbol = s.name;
            // rfind limited to position 0 is a prefix test.
            if (symbol.rfind("_ZTI", 0) == 0) {
                faults += object + " has type info " + symbol + "\n";
            }
            if (symbol.find("_Znw") != std::string::npos || symbol.find("_Zna") != std::string::npos) {
                faults += object + " allocates: " + symbol + "\n";
            }
            if (symbol.find("__cxa_") != std::string::npos) {
                faults += object + " uses the C++ runtime: " + symbol + "\n";
            }
        }
    }
    return faults;
}

std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ';');) {
        // "a.o;;b.o" gives two items and "" gives none, which object_faults reports.
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

}  // namespace testkit
