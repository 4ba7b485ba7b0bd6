// The plug-in's whole state: three words, zero at load.
//
// constinit keeps them in .bss with no constructor to run; the host
// serialises its calls, so plain loads and stores are all they need.
#pragma once

#include <ez80-plugins/pagewarden.h>

namespace pagewarden {

struct State {
    uint32_t dirbase;  // address of the page directory; changed only by control-register writes
    busfn bus;         // host bus function, null until bound
    faultfn fault;     // host fault function, null until bound
};

extern constinit State state;

}  // namespace pagewarden
