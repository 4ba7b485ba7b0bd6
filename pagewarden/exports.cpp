// The plug-in's two exports.  Everything else in the library is hidden.
#include "control_register.h"
#include "translate.h"

namespace pagewarden {
constinit State state{};
}

extern "C" {

PAGEWARDEN_EXPORT void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn fault) {
    pagewarden::state.bus = mem;
    pagewarden::state.fault = fault;
}

PAGEWARDEN_EXPORT uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags) {
    if (flags & ACC_CTRL) {
        return pagewarden::control_register_access(address, data, flags);
    }
    return pagewarden::translated_access(address, data, flags);
}

}  // extern "C"
