// 0x%08x, the way addresses and entries are shown everywhere in plughost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace plughost {

inline std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace plughost
