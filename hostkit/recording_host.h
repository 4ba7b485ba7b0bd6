// A host for the MMU plug-in that records everything: a sparse physical
// memory behind a byte bus, and the trace of every bus and fault call.
//
// The plug-in calls plain C functions with no context pointer, so one
// RecordingHost at a time is bound (host_binding.h); its bus() and fault()
// are the functions handed to eZ80cpummuki_init.  A host is bound for its
// whole life, from construction: the newest one is the one they act on,
// and when it goes the one before it is bound again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <ez80-plugins/pagewarden.h>
#include "host_binding.h"
#include "sparse_memory.h"
#include "trace.h"

namespace hostkit {

// How the host's bus answers.  A read returns the byte ORed with
// read_noise (its low 8 bits are ignored, so the byte stays readable); a
// write stores the low 8 bits of data and returns write_result.  Noise in
// the upper bits shows whether a plug-in uses only the byte of a table read
// and hands the final result back whole.
struct BusBehaviour {
    uint32_t read_noise = 0;
    uint32_t write_result = 0;

    uint32_t read_result(uint8_t byte) const { return (read_noise & ~0xFFu) | byte; }
};

// The kernel's number for the calling thread, asked afresh each time: a
// thread started with no thread-local storage of its own (a bare clone())
// shares its creator's, and with it std::this_thread::get_id().
uint64_t current_thread_number();

class RecordingHost {
public:
    explicit RecordingHost(BusBehaviour behaviour = {});
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    SparseMemory memory;
    Trace trace;
    BusBehaviour behaviour;
    uint32_t fault_result = 0xDEADBEEF;  // what fault() returns; the plug-in must ignore it

    // Called after a fault is recorded, for hosts that act from inside the
    // fault function (rebinding, changing dirbase).
    std::function<void(uint32_t address)> on_fault;
    // Called after each bus call is recorded, before it returns, for hosts
    // that act from inside the bus function.
    std::function<void()> on_bus;

    // Where each callback came from.  A host that calls the plug-in marks
    // the length of each call (in_call) and the thread making it (by
    // current_thread_number); a bus or
    // fault call on another thread, or outside every call, is counted here
    // and the first one described ("bus 0x00001008 on another thread").
    bool in_call = false;
    uint64_t calling_thread = 0;  // current_thread_number() of the caller
    uint64_t stray_callbacks = 0;
    uint64_t callbacks = 0;
    std::string first_stray;

    // The functions to bind.  They act on the bound host; with none bound
    // (a plug-in that calls one after its host is gone) they abort.
    static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags);
    static uint32_t PAGEWARDEN_CALL fault(uint32_t address);

private:
    // Last, so that the host is unbound before the rest of it goes.
    HostBinding<RecordingHost>::Scope bound_;
};

}  // namespace hostkit
