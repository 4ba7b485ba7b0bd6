/* Exports its painter only under a decorated name: stdcall's "@32" on
   32-bit Windows, where that convention is what a careless header gives,
   and elsewhere the C++ mangled name, as a C++ file without extern "C"
   would. */
#include "painter.h"

#if defined(_WIN32) && defined(__i386__)
#define DECORATED __attribute__((stdcall))
#define DECORATED_NAME
#else
#define DECORATED
#define DECORATED_NAME __asm__("_Z9glyphblitPhPKhiiiiii")
#endif

PLUGIN_EXPORT void DECORATED glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x,
                                       int32_t y, int32_t code, int32_t color) DECORATED_NAME;

PLUGIN_EXPORT void DECORATED glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x,
                                       int32_t y, int32_t code, int32_t color) {
    paint(pixels, font, width, height, x, y, code, color);
}
