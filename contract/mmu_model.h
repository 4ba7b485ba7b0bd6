// The MMU's rules as one plain model, step by step: the control register,
// the walk, the permission check, the accessed-bit write-back and the final
// access.  It shares nothing with the plug-in's code, so the two check each
// other: the contract checks hold the plug-in to it call by call, and so
// does the fuzzer.
//
// The model reaches its host only through ModelHost, so any host fits:
// a recording host (access() below), the fuzzer's host with its actions
// from inside callbacks, or a reader of a memory image that wants the
// walk's steps for an explanation (walk()).
#pragma once

#include <cstdint>

#include "hostkit/recording_host.h"
#include "hostkit/sparse_memory.h"
#include "hostkit/trace.h"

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

    // The two entry reads of a translated access through host.bus, in the
    // plug-in's order, and what they decide; nothing else is called.
    ModelWalk walk(ModelHost& host, uint32_t address, uint32_t flags) const;

    // One translated access (ACC_CTRL clear): the walk, then the fault, or
    // the write-back when the page was not yet accessed and the final access.
    uint32_t translate(ModelHost& host, uint32_t address, uint32_t data, uint32_t flags);

    // One call of eZ80cpummuki against a recording host's memory, the bus
    // answering as behaviour says and every call appended to trace.  With
    // bus_bound false nothing is bound; with fault_bound false no fault
    // function is.
    bool bus_bound = true;
    bool fault_bound = true;
    uint32_t access(hostkit::SparseMemory& memory, const hostkit::BusBehaviour& behaviour, uint32_t address,
                    uint32_t data, uint32_t flags, hostkit::Trace& trace);
};

}  // namespace contract
