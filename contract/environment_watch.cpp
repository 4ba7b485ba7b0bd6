#include "environment_watch.h"

#include <array>
#include <cstring>
#include <mutex>

#include "allocation_watch.h"
#include "hostkit/hex_text.h"

#if !defined(_WIN32)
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
    const std::lock_guard<std::mutex> lock(reads_lock);
    reads = {};
    names_seen = 0;
    other_reads = 0;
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
    if (text.empty()) {
        return text;
    }
    return std::string(names_seen == 1 && !other_reads ? "read the environment variable "
                                                       : "read the environment "
                                                         "variables ") +
           text + " during its calls (getenv)";
}

std::string EnvironmentWatch::not_watched() {
#if defined(_WIN32)
    return "not checked here: environment reads are watched only where the C library's getenv can be replaced "
           "(glibc)";
#else
    if (!ez80_watched_environment) {
        return "not checked here: this program does not define the watched getenv";
    }
    return {};
#endif
}

}  // namespace contract
