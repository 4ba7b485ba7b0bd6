// The allocator of a program that runs checks, so that a plug-in's calls
// to it can be counted (allocation_watch.h): malloc, calloc, realloc and
// free forward to glibc's own implementations, and the replaceable
// operator new and delete take their memory from the same place.  Built
// only where glibc is and no sanitizer owns the allocator.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "allocation_watch.h"

#if defined(__GLIBC__) && !defined(EZ80_SANITIZE)

extern "C" {

// Every entry point here first reports its kind of call to note_allocator_call, which counts it
// only while the calling thread is inside a watched export, and then hands the request to glibc.
// The C functions forward their arguments unchanged. The operator forms go through allocate,
// allocate_aligned and release, and all their memory can be given back through __libc_free.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

// The watch tests the address of this function through a weak reference, so linking it in is what
// signals that the hooks are present.
bool ez80_counting_allocator() { return true; }

void* malloc(size_t size) {
    // Noted before forwarding, so a request that fails is counted too.
    contract::note_allocator_call(contract::AllocatorCall::Malloc);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    contract::note_allocator_call(contract::AllocatorCall::Calloc);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    contract::note_allocator_call(contract::AllocatorCall::Realloc);
    return __libc_realloc(p, size);
}

void free(void* p) {
    contract::note_allocator_call(contract::AllocatorCall::Free);
    __libc_free(p);
}

}  // extern "C"

namespace {

void* allocate(size_t size) noexcept {
    contract::note_allocator_call(contract::AllocatorCall::New);
    // Calling __libc_malloc rather than malloc keeps one new from also counting as a Malloc. Zero
    // becomes one byte, since or_throw would take a null result for failure.
    return __libc_malloc(size ? size : 1);
}

void* allocate_aligned(size_t size, std::align_val_t align) noexcept {
    contract::note_allocator_call(contract::AllocatorCall::New);
    const auto a = static_cast<size_t>(align);
    // Rounds the size up to a multiple of the alignment: 20 bytes at alignment 16 give 35 / 16 *
    // 16 = 32.
    return aligned_alloc(a, (size + a - 1) / a * a);
}

void release(void* p) noexcept {
    // Deleting null is counted as well, though __libc_free then does nothing.
    contract::note_allocator_call(contract::AllocatorCall::Delete);
    __libc_free(p);
}

void* or_throw(void* p) {
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(size_t size) { return or_throw(allocate(size)); }
void* operator new[](size_t size) { return or_throw(allocate(size)); }
// The nothrow forms skip or_throw, so failure reaches the caller as null.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(size_t size, std::align_val_t a) { return or_throw(allocate_aligned(size, a)); }
void* operator new[](size_t size, std::align_val_t a) { return or_throw(allocate_aligned(size, a)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, a);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// Size and alignment are ignored, as glibc needs only the pointer to free a block.
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

#endif
