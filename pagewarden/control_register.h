// The one control register, dirbase, read and written a byte lane at a time.
#pragma once

#include "state.h"

namespace pagewarden {

inline uint32_t control_register_access(uint32_t address, uint32_t data, uint32_t flags) {
    // Only the low 8 bits of the address choose the lane.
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

}  // namespace pagewarden
