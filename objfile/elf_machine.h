// Which machine an ELF file is built for, from the first bytes of its
// header alone (EI_CLASS, EI_DATA, e_machine), and the machine this
// program itself was built for, so that a host can name a library for
// another architecture as such instead of passing on the loader's "cannot
// open shared object file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace objfile {

struct ElfMachine {
    unsigned bits = 0;        // 32 or 64 (EI_CLASS)
    bool big_endian = false;  // EI_DATA
    uint16_t machine = 0;     // e_machine

    bool operator==(const ElfMachine&) const = default;
};

// Enough of a file's start to read its ELF identity and machine.
inline constexpr size_t kElfMachineBytes = 20;

// True when bytes[0..size) starts with the ELF magic, \x7f and "ELF".
bool has_elf_magic(const unsigned char* bytes, size_t size);

// The identity in header[0..size), or nothing when it is not the start of
// an ELF file (too short, no magic, an unknown class or byte order).
std::optional<ElfMachine> elf_machine(const unsigned char* header, size_t size);

// This program's own machine, from the compiler's macros; nothing on a
// machine the table does not know.
std::optional<ElfMachine> host_elf_machine();

// "x86-64", "AArch64", "s390x", "32-bit ARM", "RISC-V 64-bit", with the
// byte order added where the machine's usual one is not it ("AArch64,
// big-endian"); "machine 1234" for one the table does not name.
std::string machine_name(const ElfMachine& m);

}  // namespace objfile
