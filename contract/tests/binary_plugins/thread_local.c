/* Counts its calls per thread. */
#include "painter.h"

/* Not static, so that the compiler keeps it though nothing reads it.  GCC
   for MinGW emulates __thread through winpthreads, which would break other
   rules too; there the variable goes into the TLS template itself, as a
   compiler with native TLS (MSVC's __declspec(thread)) puts it. */
#if defined(_WIN32)
__attribute__((section(".tls$BBB"))) int32_t glyph_calls = 0;
#else
/* Initial-exec, so that its first use takes no memory from malloc, as the
   general model's does in a library opened by dlopen. */
__attribute__((tls_model("initial-exec"))) __thread int32_t glyph_calls;
#endif

PLUGIN_EXPORT void glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                             int32_t code, int32_t color) {
    ++glyph_calls;
    paint(pixels, font, width, height, x, y, code, color);
}
