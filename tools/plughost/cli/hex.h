// 0x%08x, the way addresses and entries are shown everywhere in plughost:
// the host kit's one spelling of it.
#pragma once

#include "hostkit/hex_text.h"

namespace plughost {

using hostkit::hex32;

}  // namespace plughost
