#include "allocation_watch.h"

#include <array>
#include <atomic>
#include <utility>

// Defined by contract_allocation_hooks, in the programs that link it.
extern "C" bool ez80_counting_allocator() __attribute__((weak));

namespace contract {

namespace {

constinit thread_local bool inside_plugin = false;
std::array<std::atomic<uint64_t>, static_cast<size_t>(AllocatorCall::Count)> counts;
bool watching = false;

// Sets the calling thread's flag for one scope, then puts it back, so that
// calls nest: the host's callbacks inside an export, an export called again
// from a callback.
class Inside {
public:
    explicit Inside(bool value) : saved_(inside_plugin) { inside_plugin = value; }
    ~Inside() { inside_plugin = saved_; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    bool saved_;
};

MmuExports real_mmu;
GlyphExports real_glyph;

// Each binding of the host's functions gets trampolines of its own, so a
// plug-in that keeps an earlier binding for the rest of a call still
// reaches the function it was given, as it would unwatched.
constexpr size_t binding_slots = 16;
struct Binding {
    busfn bus = nullptr;
    faultfn fault = nullptr;
};
std::array<Binding, binding_slots> bindings;
size_t next_binding = 0;

template <size_t slot>
uint32_t watched_bus(uint32_t address, uint32_t data, uint32_t flags) {
    Inside host(false);
    return bindings[slot].bus(address, data, flags);
}

template <size_t slot>
uint32_t watched_fault(uint32_t address) {
    Inside host(false);
    return bindings[slot].fault(address);
}

template <size_t... slot>
constexpr std::array<busfn, binding_slots> bus_trampolines(std::index_sequence<slot...>) {
    return {&watched_bus<slot>...};
}
template <size_t... slot>
constexpr std::array<faultfn, binding_slots> fault_trampolines(std::index_sequence<slot...>) {
    return {&watched_fault<slot>...};
}
constexpr auto bus_for = bus_trampolines(std::make_index_sequence<binding_slots>{});
constexpr auto fault_for = fault_trampolines(std::make_index_sequence<binding_slots>{});

void watched_init(busfn bus, faultfn fault) {
    const size_t slot = next_binding++ % binding_slots;
    bindings[slot] = {bus, fault};
    Inside plugin(true);
    real_mmu.init(bus ? bus_for[slot] : nullptr, fault ? fault_for[slot] : nullptr);
}

uint32_t watched_access(uint32_t address, uint32_t data, uint32_t flags) {
    Inside plugin(true);
    return real_mmu.access(address, data, flags);
}

void watched_blit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t code, int32_t color) {
    Inside plugin(true);
    real_glyph.blit(pixels, font, width, height, x, y, code, color);
}

constexpr std::string_view call_names[] = {"malloc", "calloc", "realloc", "free", "operator new", "operator delete"};

}  // namespace

void note_allocator_call(AllocatorCall call) noexcept {
    if (inside_plugin) {
        counts[static_cast<size_t>(call)].fetch_add(1, std::memory_order_relaxed);
    }
}

AllocationWatch::AllocationWatch() {
    watching = true;
    for (auto& c : counts) {
        c = 0;
    }
}

AllocationWatch::~AllocationWatch() { watching = false; }

MmuExports AllocationWatch::watched(const MmuExports& mmu) {
    real_mmu = mmu;
    return {mmu.init ? &watched_init : nullptr, mmu.access ? &watched_access : nullptr};
}

GlyphExports AllocationWatch::watched(const GlyphExports& glyph) {
    real_glyph = glyph;
    return {glyph.blit ? &watched_blit : nullptr};
}

std::string AllocationWatch::report() const {
    std::string calls;
    for (size_t i = 0; i < counts.size(); ++i) {
        const uint64_t n = counts[i].load();
        if (n) {
            calls += std::string(calls.empty() ? "" : " and ") + std::string(call_names[i]) + " " +
                     std::to_string(n) + (n == 1 ? " time" : " times");
        }
    }
    return calls.empty() ? calls : "called " + calls + " during its calls";
}

std::string_view AllocationWatch::not_counted() {
#if defined(EZ80_SANITIZE)
    return "allocation not counted: in a sanitized build the sanitizer's runtime owns malloc and operator new";
#elif defined(_WIN32)
    return "allocation not counted: Windows gives a program no way to stand in for a DLL's C runtime allocator";
#else
    if (!ez80_counting_allocator) {
        return "allocation not counted: this program does not define the counting allocator";
    }
    return {};
#endif
}

}  // namespace contract
