// 0x%08x: how addresses, entries and flags are shown by every tool and
// every failure message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace hostkit {

inline std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace hostkit
