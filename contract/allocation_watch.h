// Counts the allocator calls a plug-in makes while control is inside one
// of its exports: a check fails when the plug-in calls malloc, calloc,
// realloc, free, operator new or operator delete during any of its calls.
//
// The watch hands out exports that raise a thread's "inside" flag for the
// length of each call and lower it again while the plug-in calls back into
// the host's bus or fault function, so the host's own allocations never
// count.  Calls are counted where the program can stand between the
// plug-in and its allocator:
// - with glibc, a program that runs checks links contract_allocation_hooks,
//   which defines those functions (forwarding to glibc's own) and exports
//   them, so that a plug-in opened by dlopen binds to them;
// - on Windows the watch points the plug-in's own import address table
//   entries for the C runtime's malloc, calloc, realloc and free at
//   counting functions (operator new and delete of a MinGW DLL are linked
//   into it and reach the C runtime through those).
// Where it cannot (the sanitizers own the allocator, a program without the
// hooks), not_counted() says so.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "plugin_exports.h"

namespace contract {

enum class AllocatorCall : unsigned { Malloc, Calloc, Realloc, Free, New, Delete, Count };

// Called by the hooks on every allocator call; counts it when the calling
// thread is inside a watched export.
void note_allocator_call(AllocatorCall call) noexcept;

class AllocationWatch {
public:
    // Starts counting from zero.  One watch at a time.
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // Exports that call the plug-in's and count while inside it.
    MmuExports watched(const MmuExports& mmu);
    GlyphExports watched(const GlyphExports& glyph);

    // Empty when the plug-in made no allocator call, otherwise which and
    // how often: "called malloc 3 times and free 3 times during its calls".
    std::string report() const;

    // Empty where calls are counted, otherwise why not.
    static std::string_view not_counted();
};

// Whether the calling thread is inside a watched export now, and not in a
// host callback it made: the other watches (environment reads, system
// calls) count what happens there as the plug-in's.
bool inside_plugin_call() noexcept;
// The calling thread's flag itself, for a watcher on another thread that
// looks while this one is stopped in a system call.
const std::atomic<bool>* inside_plugin_flag() noexcept;

// Holds the calling thread's "inside a plug-in" state for one scope and
// puts it back at the end.  A call that leaves the plug-in by the fault
// trap's jump, not by returning, skips the export wrapper's own reset; the
// host code that runs after the jump must not count as the plug-in's.
class InsideStateKept {
public:
    InsideStateKept();
    ~InsideStateKept();
    InsideStateKept(const InsideStateKept&) = delete;
    InsideStateKept& operator=(const InsideStateKept&) = delete;

private:
    bool saved_;
};

}  // namespace contract
