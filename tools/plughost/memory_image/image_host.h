// A host bus over a memory image, for walking the plug-in over a file: every
// bus and fault call is recorded with what the bus answered, and an access
// outside the image is marked (and answered with 0) instead of being thrown
// through the plug-in, so the walk goes on.
//
// The plug-in's callbacks carry no context, so one ImageHost at a time is
// bound (hostkit/host_binding.h), from its construction to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <ez80-plugins/pagewarden.h>
#include "hostkit/host_binding.h"
#include "hostkit/trace.h"
#include "tools/common/readers/memory_image.h"

namespace plughost {

struct HostCall {
    hostkit::Event event;
    uint32_t returned = 0;  // what the bus function gave back (0 for a fault)
    bool outside = false;   // a bus access outside the image
};

class ImageHost {
public:
    explicit ImageHost(readers::MemoryImage& image);
    ImageHost(const ImageHost&) = delete;
    ImageHost& operator=(const ImageHost&) = delete;

    // The most calls one walk records.  A walk makes at most thirteen; an
    // MMU that calls the bus without end would otherwise grow the trace
    // until the machine gives out, so past this the calls are counted, not
    // kept.
    static constexpr size_t kMostCalls = 4096;

    readers::MemoryImage& image;
    std::vector<HostCall> calls;  // the first kMostCalls of the walk's calls
    uint64_t calls_left_out = 0;  // the calls made after those
    bool last_was_fault = false;  // of every call made, kept or not

    // Forgets the last walk's calls, for the next.
    void clear();

    static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags);
    static uint32_t PAGEWARDEN_CALL fault(uint32_t address);

private:
    // Last, so that the host is unbound before the rest of it goes; a
    // plug-in that calls back after the walk ended finds nothing bound.
    hostkit::HostBinding<ImageHost>::Scope bound_;
};

}  // namespace plughost
