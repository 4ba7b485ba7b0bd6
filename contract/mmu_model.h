// The MMU's rules as one plain model, step by step: the control register,
// the walk, the permission check, the accessed-bit write-back and the final
// access.  It shares nothing with the plug-in's code, so the two check each
// other: the contract checks hold the plug-in to it call by call, and so
// does the fuzzer.
//
// The model reaches its host only through ModelHost, so any host fits:
// the checks' recording host, the fuzzer's host with its actions from
// inside callbacks, or a reader of a memory image that wants the walk's
// steps for an explanation (walk()).  It does no input or output and
// handles no process: it is the rules and nothing else.
//
// Where the contract leaves the behaviour open the model does what this
// project's plug-in does, and says so: the entry's reads in kPagewardenEntryReadOrder
// (the checks of the contract itself accept any order), and an access with
// no bus function bound doing nothing, or one with no fault function
// bound missing without a call.
#pragma once

#include <array>
#include <cstdint>

namespace contract {

// Where the walk finds its entries, for every host that lays out or reads
// page tables: bits 31..22 of an address pick the directory's slot, bits
// 21..12 the table's, each entry four bytes.
constexpr uint32_t directory_index(uint32_t address) { return address >> 22; }
constexpr uint32_t table_index(uint32_t address) { return (address >> 12) & 0x3FFu; }
// Each of the directory and the tables holds this many entries.
inline constexpr uint32_t kEntriesPerTable = 1024;
// The first address of the page that directory slot dir and table slot
// index map: the inverse of directory_index and table_index.
constexpr uint32_t page_address(uint32_t dir, uint32_t index) { return dir << 22 | index << 12; }
constexpr uint32_t directory_entry_address(uint32_t dirbase, uint32_t address) {
    return dirbase + 4 * directory_index(address);
}
// The table a directory entry points at: the entry's bits 31..10, so a
// table starts on a 1 KiB boundary.
constexpr uint32_t table_address(uint32_t directory_entry) { return directory_entry & ~0x3FFu; }
// Where address's entry lies in the table that starts at table (a
// table_address).
constexpr uint32_t table_entry_address(uint32_t table, uint32_t address) { return table + 4 * table_index(address); }

// The byte offsets of an entry in the order this project's plug-in reads
// them.  The contract leaves the order open; the value cannot depend on it.
inline constexpr std::array<uint32_t, 4> kPagewardenEntryReadOrder{2, 3, 1, 0};

// What a walk came to.  The model's walk ends in one of the first four; a
// reader of a memory image, whose entries can lie outside it, also in the
// last two.
enum class WalkOutcome { DirectoryMiss, TableMiss, NoPermission, Mapped, DirectoryOutside, TableOutside };

// The host functions bound when a translated access began; the access runs
// through these to its end, whatever the host rebinds meanwhile.
class ModelHost {
public:
    virtual bool bus_bound() const = 0;
    virtual bool fault_bound() const = 0;
    virtual uint32_t bus(uint32_t address, uint32_t data, uint32_t flags) = 0;
    virtual void fault(uint32_t address) = 0;

protected:
    ~ModelHost() = default;
};

// What the two entry reads of a translated access found.
struct ModelWalk {
    WalkOutcome outcome = WalkOutcome::DirectoryMiss;
    uint32_t directory_entry_at = 0;
    uint32_t directory_entry = 0;
    uint32_t table_entry_at = 0;  // from TableMiss on
    uint32_t table_entry = 0;
    uint32_t physical = 0;  // for NoPermission and Mapped
};

struct MmuModel {
    uint32_t dirbase = 0;

    // A control-register access (ACC_CTRL set): the byte lane's value, 0
    // after a write, 255 for a lane above 3.  Calls no host function.
    uint32_t control(uint32_t address, uint32_t data, uint32_t flags);

    // The two entry reads of a translated access through host.bus, each
    // entry's bytes in kPagewardenEntryReadOrder, and what they decide; nothing else
    // is called.
    ModelWalk walk(ModelHost& host, uint32_t address, uint32_t flags) const;

    // One translated access (ACC_CTRL clear): the walk, then the fault, or
    // the write-back when the page was not yet accessed and the final access.
    uint32_t translate(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags);

    // One call of eZ80cpummuki: control() or translate() as the flags say.
    uint32_t access(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags);
};

}  // namespace contract
