// Counts the environment variables a plug-in reads while control is inside
// one of its exports: nothing about a plug-in is configured, so it has no
// variable to read.  A program that runs checks links
// contract_allocation_hooks, which also defines getenv and secure_getenv
// (reading environ as the C library does) and exports them, so that a
// plug-in opened by dlopen binds to them.
//
// A library can step past those (dlsym(RTLD_NEXT, "getenv"), environ
// itself, the strings the kernel left on the stack), so in a check's own
// process the watch also moves the environment, array and strings, into
// pages registered with userfaultfd (frame_watch.h) and wipes the
// kernel's copy: any read of it inside a call touches a watched page,
// whatever the route.  Elsewhere (the in-process test suites, Valgrind, a
// kernel without userfaultfd) only calls of the exported getenv are seen.
#pragma once

#include <string>
#include <string_view>

namespace contract {

// Called by the hooks on every getenv and secure_getenv; counts the read
// when the calling thread is inside a watched export.  Allocates nothing.
void note_environment_read(const char* name) noexcept;

class EnvironmentWatch {
public:
    // Starts counting from nothing.  One watch at a time.
    EnvironmentWatch();
    ~EnvironmentWatch();
    EnvironmentWatch(const EnvironmentWatch&) = delete;
    EnvironmentWatch& operator=(const EnvironmentWatch&) = delete;

    // Empty when the plug-in read no variable, otherwise which and how
    // often: "read the environment variable 'HOME' 2 times during its calls".
    std::string report() const;

    // Empty where reads are seen, otherwise why they are not.
    static std::string not_watched();
    // Empty where reads by every route are seen (environ, the C library's
    // own getenv), otherwise why only this program's getenv is.
    static std::string other_routes_unseen();
};

}  // namespace contract
