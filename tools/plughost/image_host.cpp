#include "image_host.h"

#include <cstdlib>

#include "input_error.h"

namespace plughost {

namespace {
ImageHost* active = nullptr;

ImageHost& host() {
    if (!active) {
        // The plug-in called back after the walk ended.
        std::abort();
    }
    return *active;
}
}  // namespace

ImageHost::ImageHost(readers::MemoryImage& img) : image(img) { active = this; }

ImageHost::~ImageHost() {
    if (active == this) {
        active = nullptr;
    }
}

uint32_t PAGEWARDEN_CALL ImageHost::bus(uint32_t address, uint32_t data, uint32_t flags) {
    ImageHost& h = host();
    h.trace.push_back(hostkit::Event::bus(address, data, flags));
    // Nothing may be thrown through the plug-in's frames: a miss is noted
    // and reported once the access has returned.
    try {
        if (flags & ACC_READ) {
            return h.image.read8(address, "a bus read");
        }
        h.image.write8(address, static_cast<uint8_t>(data), "a bus write");
    } catch (const readers::InputError& e) {
        if (!h.out_of_range) {
            h.out_of_range = e.what();
        }
    }
    return 0;
}

uint32_t PAGEWARDEN_CALL ImageHost::fault(uint32_t address) {
    host().trace.push_back(hostkit::Event::fault(address));
    return 0;
}

}  // namespace plughost
