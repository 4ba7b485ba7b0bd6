// How a bus or fault function finds the host it belongs to.
//
// The plug-ins call plain C functions and pass no user pointer, so a host
// whose callbacks need its state keeps one pointer to it where the
// callbacks can reach it.  Every host in this project keeps that pointer
// here, one per host type:
//
//     struct Machine { ... };
//     uint32_t PAGEWARDEN_CALL bus(uint32_t a, uint32_t d, uint32_t f) {
//         Machine& m = hostkit::HostBinding<Machine>::current();
//         ...
//     }
//     Machine machine;
//     hostkit::HostBinding<Machine>::Scope bound(machine);  // until the end of the block
//
// A Scope makes its host the current one and, when it ends, restores the
// host that was current before, so bindings nest (a check that builds a
// second host of the same type inside the first gets the first back).
// Callbacks run on the thread that called the plug-in; a plug-in that calls
// back on another thread still finds the host, which is what a check that
// counts such calls needs.
#pragma once

#include <cstdlib>

namespace hostkit {

// Tag tells apart two bindings of one host type that play different parts
// (the first and the second host of a rebinding check).
template <class Host, class Tag = Host>
class HostBinding {
public:
    // The bound host.  A callback with nothing bound (a plug-in that keeps
    // a function past its host's life, or calls one before it is bound)
    // cannot be answered sanely, and a test must not pass quietly: abort.
    static Host& current() {
        Host* host = current_;
        if (host == nullptr) [[unlikely]] {
            std::abort();
        }
        return *host;
    }

    // The bound host, or null: for hosts that treat an unbound call as a
    // finding rather than a fault of their own.
    static Host* current_or_null() { return current_; }

    class Scope {
    public:
        explicit Scope(Host& host) : previous_(current_) { current_ = &host; }
        ~Scope() { current_ = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Host* previous_;
    };

private:
    static inline Host* current_ = nullptr;
};

}  // namespace hostkit
