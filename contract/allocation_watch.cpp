#include "allocation_watch.h"

#include "case_note.h"

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
// Defined by contract_allocation_hooks, in the programs that link it.
extern "C" bool ez80_counting_allocator() __attribute__((weak));
#endif

namespace contract {

namespace {

// Atomic so that a watcher on another thread (the system-call watch) may
// read a thread's flag while that thread is stopped in a system call.
constinit thread_local std::atomic<bool> inside_plugin{false};
std::array<std::atomic<uint64_t>, static_cast<size_t>(AllocatorCall::Count)> counts;

// Sets the calling thread's flag for one scope, then puts it back, so that
// calls nest: the host's callbacks inside an export, an export called again
// from a callback.
class Inside {
public:
    explicit Inside(bool value) : saved_(inside_plugin.load(std::memory_order_relaxed)) {
        inside_plugin.store(value, std::memory_order_relaxed);
    }
    ~Inside() { inside_plugin.store(saved_, std::memory_order_relaxed); }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    bool saved_;
};

}  // namespace

InsideStateKept::InsideStateKept() : saved_(inside_plugin.load(std::memory_order_relaxed)) {}
InsideStateKept::~InsideStateKept() { inside_plugin.store(saved_, std::memory_order_relaxed); }

bool inside_plugin_call() noexcept { return inside_plugin.load(std::memory_order_relaxed); }

const std::atomic<bool>* inside_plugin_flag() noexcept { return &inside_plugin; }

namespace {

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
    const CallNoted noted(PluginCall::MmuInit, {bus != nullptr, fault != nullptr});
    Inside plugin(true);
    real_mmu.init(bus ? bus_for[slot] : nullptr, fault ? fault_for[slot] : nullptr);
}

uint32_t watched_access(uint32_t address, uint32_t data, uint32_t flags) {
    const CallNoted noted(PluginCall::MmuAccess, {address, data, flags});
    Inside plugin(true);
    return real_mmu.access(address, data, flags);
}

void watched_blit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t code, int32_t color) {
    const CallNoted noted(PluginCall::Blit, {uint32_t(width), uint32_t(height), uint32_t(x), uint32_t(y),
                                             uint32_t(code), uint32_t(color)});
    Inside plugin(true);
    real_glyph.blit(pixels, font, width, height, x, y, code, color);
}

#if defined(_WIN32)
// A DLL calls the C runtime's allocator through its import address table,
// so the watch puts counting functions into the plug-in's own table: only
// the plug-in's calls reach them.  The start-up code's calls at load and
// unload fall outside any export and are not counted.
using malloc_fn = void*(__cdecl*)(size_t);
using calloc_fn = void*(__cdecl*)(size_t, size_t);
using realloc_fn = void*(__cdecl*)(void*, size_t);
using free_fn = void(__cdecl*)(void*);
malloc_fn real_malloc = &std::malloc;
calloc_fn real_calloc = &std::calloc;
realloc_fn real_realloc = &std::realloc;
free_fn real_free = &std::free;

void* __cdecl counted_malloc(size_t size) {
    note_allocator_call(AllocatorCall::Malloc);
    return real_malloc(size);
}
void* __cdecl counted_calloc(size_t count, size_t size) {
    note_allocator_call(AllocatorCall::Calloc);
    return real_calloc(count, size);
}
void* __cdecl counted_realloc(void* p, size_t size) {
    note_allocator_call(AllocatorCall::Realloc);
    return real_realloc(p, size);
}
void __cdecl counted_free(void* p) {
    note_allocator_call(AllocatorCall::Free);
    real_free(p);
}

bool is_c_runtime(const char* dll) {
    return _stricmp(dll, "msvcrt.dll") == 0 || _stricmp(dll, "ucrtbase.dll") == 0 ||
           _strnicmp(dll, "api-ms-win-crt-heap-", 20) == 0;
}

void replace_slot(ULONG_PTR* slot, void* with, void** original) {
    if (reinterpret_cast<void*>(*slot) == with) {
        return;
    }
    DWORD old = 0;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) {
        *original = reinterpret_cast<void*>(*slot);
        *slot = reinterpret_cast<ULONG_PTR>(with);
        VirtualProtect(slot, sizeof *slot, old, &old);
    }
}

// Walks the import table of the module holding code, as it lies mapped.
void count_allocator_of(const void* code) {
    HMODULE module = nullptr;
    if (!code ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(code), &module)) {
        return;
    }
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) {
        return;
    }
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (!is_c_runtime(reinterpret_cast<const char*>(base + d->Name)) || !d->OriginalFirstThunk) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            auto* slot = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            if (std::strcmp(name, "malloc") == 0) {
                replace_slot(slot, reinterpret_cast<void*>(&counted_malloc), reinterpret_cast<void**>(&real_malloc));
            } else if (std::strcmp(name, "calloc") == 0) {
                replace_slot(slot, reinterpret_cast<void*>(&counted_calloc), reinterpret_cast<void**>(&real_calloc));
            } else if (std::strcmp(name, "realloc") == 0) {
                replace_slot(slot, reinterpret_cast<void*>(&counted_realloc), reinterpret_cast<void**>(&real_realloc));
            } else if (std::strcmp(name, "free") == 0) {
                replace_slot(slot, reinterpret_cast<void*>(&counted_free), reinterpret_cast<void**>(&real_free));
            }
        }
    }
}
#else
void count_allocator_of(const void*) {}
#endif

constexpr std::string_view call_names[] = {"malloc", "calloc", "realloc", "free", "operator new", "operator delete"};

#if !defined(_WIN32) && !defined(EZ80_SANITIZE)
// Whether a call of malloc still reaches the hooks: a memory checker such
// as Valgrind puts its own allocator in place of every malloc, the
// program's included.  Called through a volatile pointer, so that the
// compiler cannot drop the pair.
bool allocator_reaches_hooks() {
    static const bool reaches = [] {
        auto& mallocs = counts[static_cast<size_t>(AllocatorCall::Malloc)];
        auto& frees = counts[static_cast<size_t>(AllocatorCall::Free)];
        const uint64_t before = mallocs.load();
        void* (*volatile allocate)(size_t) = &std::malloc;
        void (*volatile release)(void*) = &std::free;
        {
            Inside probe(true);
            release(allocate(16));
        }
        const bool reached = mallocs.load() != before;
        if (reached) {
            mallocs.fetch_sub(1);
            frees.fetch_sub(1);
        }
        return reached;
    }();
    return reaches;
}
#endif

}  // namespace

void note_allocator_call(AllocatorCall call) noexcept {
    if (inside_plugin.load(std::memory_order_relaxed)) {
        counts[static_cast<size_t>(call)].fetch_add(1, std::memory_order_relaxed);
    }
}

AllocationWatch::AllocationWatch() {
    for (auto& c : counts) {
        c = 0;
    }
}

AllocationWatch::~AllocationWatch() = default;

MmuExports AllocationWatch::watched(const MmuExports& mmu) {
    real_mmu = mmu;
    count_allocator_of(reinterpret_cast<const void*>(mmu.access));
    return {mmu.init ? &watched_init : nullptr, mmu.access ? &watched_access : nullptr};
}

GlyphExports AllocationWatch::watched(const GlyphExports& glyph) {
    real_glyph = glyph;
    count_allocator_of(reinterpret_cast<const void*>(glyph.blit));
    return {glyph.blit ? &watched_blit : nullptr};
}

std::string AllocationWatch::report() const {
    std::string calls;
    for (size_t i = 0; i < counts.size(); ++i) {
        const uint64_t n = counts[i].load();
        if (n) {
            calls += std::string(calls.empty() ? "" : " and ") + std::string(call_names[i]) + " " + std::to_string(n) +
                     (n == 1 ? " time" : " times");
        }
    }
    return calls.empty() ? calls : "called " + calls + " during its calls";
}

std::string_view AllocationWatch::not_counted() {
#if defined(EZ80_SANITIZE)
    return "allocation not counted: in a sanitized build the sanitizer's runtime owns malloc and operator new";
#elif defined(_WIN32)
    return {};
#else
    if (!ez80_counting_allocator) {
        return "allocation not counted: this program does not define the counting allocator";
    }
    if (!allocator_reaches_hooks()) {
        return "allocation not counted: something has replaced this program's allocator (a memory checker such as "
               "Valgrind)";
    }
    return {};
#endif
}

}  // namespace contract
