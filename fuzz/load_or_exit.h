// A fuzz target's plug-in, opened once at start-up: without it there is
// nothing to fuzz, so a load failure ends the run with status 2.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/plugin_exports.h"

namespace fuzz {

template <typename Loaded>
void load_or_exit(bool (*load)(const std::string&, Loaded*, std::string*), const char* path, Loaded* loaded) {
    std::string error;
    if (!load(path, loaded, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
}

}  // namespace fuzz
