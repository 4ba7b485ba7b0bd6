#include "cache_eviction.h"

#include <cstdint>

#if defined(__x86_64__) && defined(__ELF__)

// Written out by the assembler from a few lines, so the build compiles no
// megabytes of source: 90000 blocks, each a test of one bit of the running
// value and a branch on it to one of two short arms, so half the blocks
// jump.  The constants differ per block, so the value, and with it the
// branches' directions, keep changing from block to block and from run to
// run.  About 2 MiB of code.
extern "C" uint32_t bench_eviction_code(uint32_t value);
// The same code entered at its last 1000 blocks.
extern "C" uint32_t bench_eviction_code_tail(uint32_t value);
// Labels at both ends of the code, for its size.
extern "C" const char bench_eviction_code_start[], bench_eviction_code_end[];

asm(R"(
    .text
    .p2align 6
    .globl bench_eviction_code
    .hidden bench_eviction_code
    .type bench_eviction_code, @function
    .globl bench_eviction_code_start
    .hidden bench_eviction_code_start
bench_eviction_code_start:
bench_eviction_code:
    mov %edi, %eax
    .set block, 0
    .rept 90000
    .if block == 89000
bench_eviction_tail_blocks:
    .endif
    .set key, (block * 0x9E3779B1 + 0x7F4A7C15) & 0xFFFFFFFF
    test $(1 << (key % 31)), %eax
    jz 1f
    imul $((key >> 8) | 1), %eax, %eax
    jmp 2f
1:
    add $(key >> 4), %eax
    rol $((key % 7) + 1), %eax
2:
    .set block, block + 1
    .endr
    ret
    .size bench_eviction_code, . - bench_eviction_code
    .globl bench_eviction_code_end
    .hidden bench_eviction_code_end
bench_eviction_code_end:

    .globl bench_eviction_code_tail
    .hidden bench_eviction_code_tail
    .type bench_eviction_code_tail, @function
bench_eviction_code_tail:
    mov %edi, %eax
    jmp bench_eviction_tail_blocks
    .size bench_eviction_code_tail, . - bench_eviction_code_tail
    .section .note.GNU-stack,"",@progbits
    .text
)");

namespace {
constexpr size_t kBranches = 90000;
}  // namespace

#define EZ80_EVICTION_TAIL bench_eviction_code_tail

#else

// Elsewhere the same idea in C++: many distinct functions, each a run of
// branches on the running value with a store in one arm so that the
// compiler keeps them branches.  Smaller, as the compiler is slow to make
// it: about 1024 x 16 branches.
#include <array>
#include <utility>

namespace {

volatile uint32_t eviction_sink;

constexpr uint32_t key_of(uint32_t step, uint32_t site) {
    uint32_t h = step * 0x9E3779B1u ^ (site + 0x7F4A7C15u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

template <unsigned Step, size_t... Site>
[[gnu::noinline]] uint32_t eviction_step(uint32_t v, std::index_sequence<Site...>) {
    (
        [&] {
            constexpr uint32_t key = key_of(Step, Site);
            if (v & (1u << (key % 31))) {
                eviction_sink = v;
                v *= key | 1u;
            } else {
                v += key >> 4;
            }
        }(),
        ...);
    return v;
}

constexpr size_t kSites = 16;
template <size_t... Step>
uint32_t run_steps(uint32_t v, std::index_sequence<Step...>) {
    ((v = eviction_step<Step>(v, std::make_index_sequence<kSites>{})), ...);
    return v;
}

constexpr size_t kSteps = 1024;
constexpr size_t kBranches = kSteps * kSites;

uint32_t bench_eviction_code(uint32_t value) { return run_steps(value, std::make_index_sequence<kSteps>{}); }

// The last 16 steps alone.
template <size_t... Step>
uint32_t run_tail(uint32_t v, std::index_sequence<Step...>) {
    return run_steps(v, std::index_sequence<(kSteps - sizeof...(Step) + Step)...>{});
}
uint32_t bench_eviction_tail(uint32_t value) { return run_tail(value, std::make_index_sequence<16>{}); }

}  // namespace

#define EZ80_EVICTION_TAIL bench_eviction_tail

#endif

namespace bench {

namespace {
// The running value, kept so that no run of the code can be left out.
volatile uint32_t eviction_value = 1;
bool short_eviction = false;
}  // namespace

void evict_caches() {
    eviction_value = short_eviction ? EZ80_EVICTION_TAIL(eviction_value) : bench_eviction_code(eviction_value);
}

void use_short_eviction() { short_eviction = true; }

size_t eviction_code_bytes() {
#if defined(__x86_64__) && defined(__ELF__)
    return static_cast<size_t>(bench_eviction_code_end - bench_eviction_code_start);
#else
    return 0;  // not known without the linker's help
#endif
}

size_t eviction_branches() { return kBranches; }

}  // namespace bench
