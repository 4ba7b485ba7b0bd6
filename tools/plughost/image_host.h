// A host bus over a memory image, for walking the plug-in over a file: every
// bus and fault call is recorded, and an access outside the image is noted
// (and answered with 0) instead of being thrown through the plug-in.
//
// The plug-in's callbacks carry no context, so one ImageHost at a time is
// the active one.
#pragma once

#include <optional>
#include <string>

#include "memory_image.h"
#include "pagewarden.h"
#include "trace.h"

namespace plughost {

class ImageHost {
public:
    explicit ImageHost(readers::MemoryImage& image);
    ~ImageHost();
    ImageHost(const ImageHost&) = delete;
    ImageHost& operator=(const ImageHost&) = delete;

    readers::MemoryImage& image;
    hostkit::Trace trace;
    // Why the first access outside the image failed, since the last clear().
    std::optional<std::string> out_of_range;

    void clear() {
        trace.clear();
        out_of_range.reset();
    }

    static uint32_t PAGEWARDEN_CALL bus(uint32_t address, uint32_t data, uint32_t flags);
    static uint32_t PAGEWARDEN_CALL fault(uint32_t address);
};

}  // namespace plughost
