/*
 * Moves a 32-bit value through the access callback a byte at a time, lowest first: writing
 * 0x12345678 hands lane 1 the byte 0x56.
 */
#include "dirbase_lanes.h"

namespace hostkit {

void write_dirbase(pagewarden_access_fn access, uint32_t value) {
    for (uint32_t lane = 0; lane < PAGEWARDEN_LANE_COUNT; ++lane) {
        access(lane, (value >> (8 * lane)) & 0xFFu, ACC_CTRL);
    }
}

uint32_t read_dirbase(pagewarden_access_fn access) {
    uint32_t value = 0;
    for (uint32_t lane = 0; lane < PAGEWARDEN_LANE_COUNT; ++lane) {
        value |= access(lane, 0, ACC_CTRL | ACC_READ) << (8 * lane);
    }
    return value;
}

}  // namespace hostkit
