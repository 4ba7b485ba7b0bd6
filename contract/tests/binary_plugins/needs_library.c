/* Linked as a C++ library is by default, so that it needs the C++ runtime
   (on Windows, a DLL beyond the system's) though it uses none of it. */
#include "painter.h"

#if defined(_WIN32)
#include <windows.h>
#endif

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
#if defined(_WIN32)
    if (code == -1) {
        MessageBeep(MB_OK);
    }
#endif
    paint(pixels, font, width, height, x, y, code, color);
}
