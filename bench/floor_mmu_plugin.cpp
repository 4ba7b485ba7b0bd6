// The floor of a mapped access (mmu_floor.h) behind the plug-in interface
// itself, eZ80cpummuki and eZ80cpummuki_init, so that a host such as
// plughost-run can run real programs through it and set pagewarden's cost
// per Z80 instruction beside the least any MMU could cost there.  It keeps
// none of the rules: no permission test, no accessed bit, no fault.  It is
// right only for programs that never fault, on tables where every page the
// program reaches is mapped, and it is never installed.
#include "mmu_floor.h"

#define FLOOR_EXPORT extern "C" PAGEWARDEN_EXPORT

FLOOR_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn fault) {
    bench::floor_state.bus = mem;
    bench::floor_state.fault = fault;
}

FLOOR_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        // dirbase by byte lanes, as the host sets it.
        const uint32_t lane = address & 0xFFu;
        if (lane >= PAGEWARDEN_LANE_COUNT) {
            return PAGEWARDEN_LANE_INVALID;
        }
        const uint32_t shift = 8 * lane;
        uint32_t& dirbase = bench::floor_state.dirbase;
        if (flags & ACC_READ) {
            return (dirbase >> shift) & 0xFFu;
        }
        dirbase = (dirbase & ~(0xFFu << shift)) | ((data & 0xFFu) << shift);
        return 0;
    }
    return bench::floor_mapped(address, data, flags);
}
