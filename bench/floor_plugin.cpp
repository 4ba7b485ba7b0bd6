// The floors built as a shared library of its own and loaded the way the
// plug-in is.  On some machines code in a loaded library pays for
// calls into and out of it whatever it does; set beside this, the plug-in's
// figure shows its own work alone.
#include "mmu_floor.h"

#define FLOOR_EXPORT extern "C" PAGEWARDEN_EXPORT

FLOOR_EXPORT void PAGEWARDEN_CALL bench_floor_bind(uint32_t dirbase, busfn bus, faultfn fault) {
    bench::floor_state = {dirbase, bus, fault};
}

FLOOR_EXPORT uint32_t PAGEWARDEN_CALL bench_floor_mapped(uint32_t address, uint32_t data, uint32_t flags) {
    return bench::floor_mapped(address, data, flags);
}

FLOOR_EXPORT uint32_t PAGEWARDEN_CALL bench_floor_first_access(uint32_t address, uint32_t data, uint32_t flags) {
    return bench::floor_first_access(address, data, flags);
}

FLOOR_EXPORT uint32_t PAGEWARDEN_CALL bench_floor_directory_miss(uint32_t address, uint32_t data, uint32_t flags) {
    return bench::floor_directory_miss(address, data, flags);
}

FLOOR_EXPORT uint32_t PAGEWARDEN_CALL bench_floor_table_miss(uint32_t address, uint32_t data, uint32_t flags) {
    return bench::floor_table_miss(address, data, flags);
}
