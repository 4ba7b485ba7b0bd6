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
// project's plug-in does, and says so: the entry's reads at +2, +3, +1, +0
// (the checks of the contract itself accept any order), and an access with
// no bus function bound doing nothing, or one with no fault function
// bound missing without a call.
#pragma once

#include <cstdint>

namespace contract {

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
    enum class Outcome { DirectoryMiss, TableMiss, NoPermission, Mapped };
    Outcome outcome = Outcome::DirectoryMiss;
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
    // entry's bytes at +2, +3, +1, +0, and what they decide; nothing else
    // is called.
    ModelWalk walk(ModelHost& host, uint32_t address, uint32_t flags) const;

    // One translated access (ACC_CTRL clear): the walk, then the fault, or
    // the write-back when the page was not yet accessed and the final access.
    uint32_t translate(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags);

    // One call of eZ80cpummuki: control() or translate() as the flags say.
    uint32_t access(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags);
};

}  // namespace contract
