#include "image_host.h"

namespace plughost {

namespace {
ImageHost& host() { return hostkit::HostBinding<ImageHost>::current(); }
}  // namespace

ImageHost::ImageHost(readers::MemoryImage& img) : image(img), bound_(*this) {}

void ImageHost::clear() {
    calls.clear();
    calls_left_out = 0;
    last_was_fault = false;
}

namespace {
void record(ImageHost& h, const HostCall& call) {
    h.last_was_fault = call.event.kind == hostkit::Event::Kind::Fault;
    if (h.calls.size() < ImageHost::kMostCalls) {
        h.calls.push_back(call);
    } else {
        ++h.calls_left_out;
    }
}
}  // namespace

uint32_t PAGEWARDEN_CALL ImageHost::bus(uint32_t address, uint32_t data, uint32_t flags) {
    ImageHost& h = host();
    HostCall call{hostkit::Event::bus(address, data, flags)};
    if (!h.image.contains(address)) {
        call.outside = true;
    } else if (flags & ACC_READ) {
        call.returned = h.image.read8(address, {});
    } else {
        h.image.write8(address, static_cast<uint8_t>(data), {});
    }
    record(h, call);
    return call.returned;
}

uint32_t PAGEWARDEN_CALL ImageHost::fault(uint32_t address) {
    record(host(), {hostkit::Event::fault(address)});
    return 0;
}

}  // namespace plughost
