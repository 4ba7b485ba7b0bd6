#include "binary_hygiene.h"

#include <sstream>

#include "binary_tools.h"

namespace testkit {

namespace {

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) {
        text += (text.empty() ? "" : ", ") + n;
    }
    return text.empty() ? "nothing" : text;
}

}  // namespace

const std::set<std::string>& startup_imports() {
    static const std::set<std::string> names{"_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable",
                                             "__cxa_finalize", "__gmon_start__"};
    return names;
}

std::string export_faults(const std::string& library, const std::set<std::string>& exports) {
    std::string error;
    const auto names = defined_dynamic_symbols(library, &error);
    if (!error.empty()) {
        return error + "\n";
    }
    return names == exports ? "" : library + " exports " + joined(names) + ", not exactly " + joined(exports) + "\n";
}

std::string needed_library_faults(const std::string& library) {
    std::string error;
    std::string faults;
    for (const std::string& lib : needed_libraries(library, &error)) {
        if (lib.rfind("libc.so", 0) != 0) {
            faults += library + " needs " + lib + "\n";
        }
    }
    return error.empty() ? faults : faults + error + "\n";
}

std::string import_faults(const std::string& library, const std::set<std::string>& allowed) {
    std::string error;
    const auto undefined = undefined_dynamic_symbols(library, &error);
    if (!error.empty()) {
        return error + "\n";
    }
    std::string faults;
    for (const std::string& name : undefined) {
        if (!allowed.count(name.substr(0, name.find('@')))) {
            faults += library + " imports " + name + "\n";
        }
    }
    return faults;
}

std::string object_faults(const std::vector<std::string>& objects) {
    if (objects.empty()) {
        return "no object files given\n";
    }
    std::string faults;
    for (const std::string& object : objects) {
        std::string error;
        const auto sections = section_names(object, &error);
        if (!error.empty()) {
            faults += error + "\n";
            continue;
        }
        for (const char* forbidden : {".init_array", ".ctors", ".gcc_except_table"}) {
            if (sections.count(forbidden)) {
                faults += object + " has " + forbidden + "\n";
            }
        }
        for (const std::string& symbol : all_symbols(object, &error)) {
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
        if (!error.empty()) {
            faults += error + "\n";
        }
    }
    return faults;
}

std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ';');) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

}  // namespace testkit
