// dirbase through the MMU's control register, as a host sets and reads it:
// one access per byte lane, lane k holding bits 8k..8k+7.
#pragma once

#include <cstdint>

#include <ez80-plugins/pagewarden.h>

namespace hostkit {

void write_dirbase(pagewarden_access_fn access, uint32_t value);
// ORs the lanes' whole results, so a lane that answers with more than a
// byte shows up in the value.
uint32_t read_dirbase(pagewarden_access_fn access);

}  // namespace hostkit
