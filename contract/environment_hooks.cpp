// getenv and secure_getenv of a program that runs checks, so that a
// plug-in's reads of the environment can be seen (environment_watch.h):
// they look the name up in environ as glibc does, after telling the watch.
// Built where glibc is; exported with the allocator's hooks.
#include <cstring>

#include "environment_watch.h"

#if defined(__GLIBC__)

#include <sys/auxv.h>
#include <unistd.h>

namespace {

char* look_up(const char* name) {
    if (!name || !environ) {
        return nullptr;
    }
    const size_t length = std::strlen(name);
    if (length == 0 || std::strchr(name, '=')) {
        return nullptr;
    }
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return *entry + length + 1;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

bool ez80_watched_environment() { return true; }

char* getenv(const char* name) {
    contract::note_environment_read(name);
    return look_up(name);
}

// As glibc's: nothing for a program run with more privilege than its
// caller's (set-user-ID, capabilities).
char* secure_getenv(const char* name) {
    contract::note_environment_read(name);
    return getauxval(AT_SECURE) ? nullptr : look_up(name);
}

}  // extern "C"

#endif
