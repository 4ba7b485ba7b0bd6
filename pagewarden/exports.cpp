// The plug-in's two exports and its state.  Everything else in the library
// is hidden.
#include "translate.h"

namespace ez80::pagewarden {

constinit State state{};

namespace {

// The one control register, dirbase, a byte lane at a time: the low 8 bits
// of the address choose the lane, and a lane above 3 returns 255 and
// changes nothing.
uint32_t control_register_access(uint32_t address, uint32_t data, uint32_t flags) {
    const uint32_t lane = address & 0xFFu;
    if (lane >= PAGEWARDEN_LANE_COUNT) {
        return PAGEWARDEN_LANE_INVALID;
    }
    const uint32_t shift = 8u * lane;
    if (flags & ACC_READ) {
        return (state.dirbase >> shift) & 0xFFu;
    }
    state.dirbase = (state.dirbase & ~(0xFFu << shift)) | ((data & 0xFFu) << shift);
    return 0;
}

}  // namespace

}  // namespace ez80::pagewarden

extern "C" {

PAGEWARDEN_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn fault) {
    ez80::pagewarden::state.bus = mem;
    ez80::pagewarden::state.fault = fault;
}

PAGEWARDEN_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        return ez80::pagewarden::control_register_access(address, data, flags);
    }
    return ez80::pagewarden::translated_access(address, data, flags);
}

}  // extern "C"
