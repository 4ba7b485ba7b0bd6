/*
 * Reduces the first bytes of an ELF header to a word size, byte order and machine number, builds
 * the same triple for the running program from compiler macros, and turns such a triple into
 * readable text. Because both sources fill the same struct, a caller can compare a file with the
 * host by plain equality. The functions share only constant data, so they need no order of calls.
 */
#include "elf_machine.h"

namespace objfile {

namespace {

// e_machine values (System V ABI, and the processor supplements).
constexpr uint16_t kEm386 = 3, kEmMips = 8, kEmPpc = 20, kEmPpc64 = 21, kEmS390 = 22, kEmArm = 40, kEmSparcV9 = 43,
                   kEmIa64 = 50, kEmX86_64 = 62, kEmAarch64 = 183, kEmRiscv = 243, kEmLoongArch = 258;

struct Known {
    uint16_t machine;
    unsigned bits;  // 0: either
    const char* name;
    bool usually_big;
};

// The first matching row wins, so a row for one word size stands before the same machine's row
// with bits 0. Machine 62 with 32 bits stops at x32, and with 64 bits goes on to x86-64.
constexpr Known kKnown[] = {
    {kEm386, 0, "i386", false},
    {kEmX86_64, 32, "x32", false},
    {kEmX86_64, 0, "x86-64", false},
    {kEmAarch64, 0, "AArch64", false},
    {kEmArm, 0, "32-bit ARM", false},
    {kEmS390, 64, "s390x", true},
    {kEmS390, 0, "s390 (31-bit)", true},
    {kEmRiscv, 64, "RISC-V 64-bit", false},
    {kEmRiscv, 0, "RISC-V 32-bit", false},
    {kEmPpc64, 0, "64-bit PowerPC", true},
    {kEmPpc, 0, "PowerPC", true},
    {kEmMips, 64, "64-bit MIPS", true},
    {kEmMips, 0, "MIPS", true},
    {kEmSparcV9, 0, "SPARC V9", true},
    {kEmIa64, 0, "IA-64", false},
    {kEmLoongArch, 64, "LoongArch 64-bit", false},
    {kEmLoongArch, 0, "LoongArch 32-bit", false},
};

}  // namespace

bool has_elf_magic(const unsigned char* bytes, size_t size) {
    return size >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

std::optional<ElfMachine> elf_machine(const unsigned char* header, size_t size) {
    if (size < kElfMachineBytes || !has_elf_magic(header, size)) {
        return std::nullopt;
    }
    const unsigned char elf_class = header[4], data = header[5];  // EI_CLASS, EI_DATA
    if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) {
        return std::nullopt;
    }
    ElfMachine m;
    m.bits = elf_class == 2 ? 64 : 32;
    // Set before the machine number is read, as it decides which byte is the high one: 00 3E in a
    // big-endian header and 3E 00 in a little-endian one both give 62.
    m.big_endian = data == 2;
    // e_machine follows e_type at offset 18 in both classes.
    m.machine = m.big_endian ? static_cast<uint16_t>(header[18] << 8 | header[19])
                             : static_cast<uint16_t>(header[19] << 8 | header[18]);
    return m;
}

std::optional<ElfMachine> host_elf_machine() {
    ElfMachine m;
    // Pointer width, not the architecture macro, gives the bits, so an x32 build yields machine 62
    // with 32.
    m.bits = sizeof(void*) == 8 ? 64 : 32;
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__)
    m.big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
#endif
#if defined(__x86_64__)
    m.machine = kEmX86_64;
#elif defined(__i386__)
    m.machine = kEm386;
#elif defined(__aarch64__)
    m.machine = kEmAarch64;
#elif defined(__arm__)
    m.machine = kEmArm;
#elif defined(__s390__)
    m.machine = kEmS390;
#elif defined(__riscv)
    m.machine = kEmRiscv;
#elif defined(__powerpc64__)
    m.machine = kEmPpc64;
#elif defined(__powerpc__)
    m.machine = kEmPpc;
#elif defined(__mips__)
    m.machine = kEmMips;
#elif defined(__loongarch__)
    m.machine = kEmLoongArch;
#else
    return std::nullopt;
#endif
    return m;
}

std::string machine_name(const ElfMachine& m) {
    for (const Known& k : kKnown) {
        if (k.machine == m.machine && (k.bits == 0 || k.bits == m.bits)) {
            std::string name = k.name;
            // Little-endian 64-bit PowerPC becomes "64-bit PowerPC, little-endian", since its row
            // says big.
            if (m.big_endian != k.usually_big) {
                name += m.big_endian ? ", big-endian" : ", little-endian";
            }
            return name;
        }
    }
    return "machine " + std::to_string(m.machine) + " (" + std::to_string(m.bits) + "-bit, " +
           (m.big_endian ? "big" : "little") + "-endian)";
}

}  // namespace objfile
