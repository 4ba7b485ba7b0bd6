#include "environment_watch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "allocation_watch.h"
#include "check_process.h"
#include "frame_watch.h"
#include "hostkit/hex_text.h"

#if !defined(_WIN32)
#include <unistd.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
// Defined by contract_allocation_hooks, in the programs that link it.
extern "C" bool ez80_watched_environment() __attribute__((weak));
#endif

namespace contract {

namespace {

// The first few names read, cut to a fixed length: the hook runs inside
// the plug-in's call, where an allocation would count against it.
constexpr size_t kNames = 8;
constexpr size_t kNameBytes = 64;
struct Read {
    std::array<char, kNameBytes> name{};
    unsigned long count = 0;
};
std::mutex reads_lock;
std::array<Read, kNames> reads;
size_t names_seen = 0;
unsigned long other_reads = 0;

#if defined(__linux__)

// The environment once it has moved into watched pages: the environ array
// first, its strings after it.  Kept for the rest of the process, since
// environ points into it.
FrameWatch* moved = nullptr;
std::string not_moved = "the environment is moved only in a check's own process";
size_t moved_array_bytes = 0;
std::vector<size_t> moved_string_at;  // each variable's offset in the pages

// Where the kernel put the environment's strings: on the first thread's
// stack, above the array it started with and below the program's file
// name (AT_EXECFN), which the kernel places last.  Only these are wiped:
// a string that setenv or putenv brought in may be read-only.
bool kernels_string(const char* s, char** first_array) {
    const auto at = reinterpret_cast<uintptr_t>(s);
    const uintptr_t top = getauxval(AT_EXECFN);
    constexpr uintptr_t kMostBelow = uintptr_t(8) << 20;
    return top && at > reinterpret_cast<uintptr_t>(first_array) && at < top && top - at < kMostBelow;
}

// Copies every variable into pages that report their first touch
// (frame_watch.h), points environ at the copy and wipes the kernel's
// strings, so that whatever route a library takes to the environment
// (getenv past this program's, environ, the stack the kernel left, the
// memory behind /proc/self/environ) it reads the watched pages or nothing.
// Only in a check's own process: the move is for good.  False where the
// pages cannot be watched; then only calls of getenv are seen.
bool move_environment() {
    static bool tried = false;
    if (tried) {
        return moved != nullptr;
    }
    tried = true;
    if (!in_check_process() || !environ) {
        return false;
    }
    not_moved.clear();
    char** const old = environ;
    size_t count = 0, string_bytes = 0;
    for (char** e = old; *e; ++e) {
        ++count;
        string_bytes += std::strlen(*e) + 1;
    }
    const size_t array_bytes = (count + 1) * sizeof(char*);
    std::vector<size_t> string_at;
    auto* pages = new FrameWatch;
    std::string why;
    const auto lay_out = [&](const uint8_t* start) {
        std::vector<uint8_t> image(array_bytes + string_bytes, 0);
        size_t next = array_bytes;
        for (size_t i = 0; i < count; ++i) {
            const size_t length = std::strlen(old[i]) + 1;
            std::memcpy(image.data() + next, old[i], length);
            const char* const in_pages = reinterpret_cast<const char*>(start) + next;
            std::memcpy(image.data() + i * sizeof(char*), &in_pages, sizeof in_pages);
            string_at.push_back(next);
            next += length;
        }
        return image;
    };
    if (!pages->open(array_bytes + string_bytes, lay_out, &why)) {
        delete pages;
        not_moved = "its pages cannot be watched: " + why;
        return false;
    }
    // The pages start on a page boundary, aligned for the array.
    environ = static_cast<char**>(static_cast<void*>(pages->data()));
    for (size_t i = 0; i < count; ++i) {
        if (kernels_string(old[i], old)) {
            std::memset(old[i], 0, std::strlen(old[i]));
        }
    }
    moved = pages;
    moved_array_bytes = array_bytes;
    moved_string_at = std::move(string_at);
    return true;
}

// What a touch of the moved environment's pages read, for the report.
std::string touched_what(const FrameWatch::Touch& t) {
    if (!t.exact) {
        return "the page at byte " + std::to_string(t.offset / FrameWatch::page_size() * FrameWatch::page_size());
    }
    if (t.offset < moved_array_bytes) {
        return "the environ array";
    }
    size_t i = 0;
    while (i + 1 < moved_string_at.size() && moved_string_at[i + 1] <= t.offset) {
        ++i;
    }
    if (i >= moved_string_at.size()) {
        return "byte " + std::to_string(t.offset);
    }
    const char* const entry = reinterpret_cast<const char*>(moved->data()) + moved_string_at[i];
    const char* const equals = std::strchr(entry, '=');
    const size_t length = equals ? size_t(equals - entry) : std::strlen(entry);
    return "the variable " + hostkit::quoted(std::string(entry, std::min<size_t>(length, kNameBytes - 1)));
}

#endif

}  // namespace

void note_environment_read(const char* name) noexcept {
    if (!inside_plugin_call()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(reads_lock);
    const char* shown = name ? name : "(null)";
    for (size_t i = 0; i < names_seen; ++i) {
        if (std::strncmp(reads[i].name.data(), shown, kNameBytes - 1) == 0) {
            ++reads[i].count;
            return;
        }
    }
    if (names_seen == kNames) {
        ++other_reads;
        return;
    }
    Read& r = reads[names_seen++];
    std::strncpy(r.name.data(), shown, kNameBytes - 1);
    r.name[kNameBytes - 1] = 0;
    r.count = 1;
}

EnvironmentWatch::EnvironmentWatch() {
    {
        const std::lock_guard<std::mutex> lock(reads_lock);
        reads = {};
        names_seen = 0;
        other_reads = 0;
    }
#if defined(__linux__)
    if (move_environment()) {
        moved->reset();
        moved->watch(true, inside_plugin_flag());
    }
#endif
}

EnvironmentWatch::~EnvironmentWatch() {
#if defined(__linux__)
    if (moved) {
        moved->watch(false);
    }
#endif
}

std::string EnvironmentWatch::report() const {
    const std::lock_guard<std::mutex> lock(reads_lock);
    std::string text;
    for (size_t i = 0; i < names_seen; ++i) {
        text += std::string(text.empty() ? "" : ", ") + hostkit::quoted(reads[i].name.data()) +
                (reads[i].count == 1 ? "" : " " + std::to_string(reads[i].count) + " times");
    }
    if (other_reads) {
        text += ", and others " + std::to_string(other_reads) + " times";
    }
#if defined(__linux__)
    if (text.empty() && moved) {
        // Read past this program's getenv: the pages saw it.
        const std::vector<FrameWatch::Touch> touches = moved->touches();
        std::string places;
        for (size_t i = 0; i < touches.size() && i < 3; ++i) {
            places += std::string(i ? ", " : "") + touched_what(touches[i]);
        }
        if (touches.size() > 3) {
            places += ", and " + std::to_string(touches.size() - 3) + " more pages";
        }
        if (!places.empty()) {
            return "read the environment during its calls past the getenv this program exports (through environ, "
                   "or the C library's own getenv): it touched " +
                   places;
        }
    }
#endif
    if (text.empty()) {
        return text;
    }
    return std::string(names_seen == 1 && !other_reads ? "read the environment variable "
                                                       : "read the environment "
                                                         "variables ") +
           text + " during its calls (getenv)";
}

std::string EnvironmentWatch::other_routes_unseen() {
#if defined(__linux__)
    return move_environment() ? std::string() : not_moved;
#else
    return "the environment is moved into watched pages only on Linux";
#endif
}

std::string EnvironmentWatch::not_watched() {
#if defined(_WIN32)
    return "environment reads are watched only where the C library's getenv can be replaced "
           "(glibc)";
#else
    if (!ez80_watched_environment) {
        return "this program does not define the watched getenv";
    }
    return {};
#endif
}

}  // namespace contract
