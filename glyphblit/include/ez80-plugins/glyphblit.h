/*
 * glyphblit.h — host interface of the glyphblit plug-in.
 *
 * glyphblit paints one 8x8 monochrome glyph from a glyph table that the host
 * supplies into the host's 24-bit frame buffer, in one colour.  Only the
 * glyph's set pixels are painted; the rest of the cell keeps what the buffer
 * held, so text lands on whatever background is already there.
 *
 * What follows states the contract that every glyph plug-in of this ABI
 * keeps.  Where the contract leaves a choice open, what this library does
 * is marked apart: each such sentence begins "This library also" (or
 * "this library also") and states glyphblit's own choice, not the
 * contract.  A host that relies on one relies on glyphblit itself, not on
 * the ABI; a plug-in may choose otherwise there and still keep the ABI.
 *
 * Left open by the contract, for every plug-in of this ABI: what a call
 * beyond the limits below does (a cell partly or wholly outside the
 * buffer, a code beyond the table, a width or height below 1, a null
 * pointer): clip, refuse, or leave it to the host's care; and the order in
 * which the painted pixels' bytes are stored during the call.
 *
 * ABI version: GLYPHBLIT_ABI_VERSION below.  It names the contract this
 * header states and changes only with a change a host or plug-in could
 * notice: the export's name or type, the frame-buffer or glyph-table
 * layout, the bytes a call reads or writes.  A host built against one
 * version must not assume that a plug-in built for another keeps it.  It
 * is a macro only: the library exports nothing that carries it.  A plug-in
 * written to one version stops its build under another with
 *
 *     #if GLYPHBLIT_ABI_VERSION != 1
 *     #error "written to version 1 of this ABI"
 *     #endif
 *
 * Building a plug-in of this ABI: a shared library that exports exactly
 * glyphblit, under that plain name, and nothing else; that needs nothing at
 * run time beyond the C library; that runs no code at load or unload (no
 * constructors or destructors, no -Wl,-init), keeps no thread-local storage
 * and does not ask for an executable stack; and that, during its calls,
 * allocates nothing, reads or writes no files, reads no environment
 * variables, and starts no threads or timers.  With gcc or clang, the
 * export defined with GLYPHBLIT_EXPORT:
 *
 *     cc -std=c11 -O2 -fPIC -fvisibility=hidden $(pkg-config --cflags ez80-plugins) \
 *        -shared -Wl,-z,noexecstack -o libmyglyph.so myglyph.c
 *
 * (the include folder is the one holding ez80-plugins/glyphblit.h).
 * plughost check --glyph ./libmyglyph.so holds a library to the contract and
 * to these rules, one of the binary form (exports, needs, load-time code,
 * thread-local storage, stack, allocation) as a warning; --strict fails it
 * there too, and where it chooses otherwise than this library.
 *
 * Loading: the library is libglyphblit.so on Linux and glyphblit.dll on
 * Windows; look the export up by its plain name, "glyphblit".
 *
 * Calling convention: a plain C function with the platform's default
 * calling convention (cdecl on 32-bit x86, spelled out below so that a host
 * built with another default still matches).  All integers are 32 bits.
 *
 * The plug-in keeps no state: calls on different buffers may run on
 * different threads at once; calls that paint one buffer must be serialised
 * by the host.  Nothing is allocated.
 *
 * ------------------------------------------------------------------------
 * Frame buffer (pixels), written in place
 *
 *   width x height pixels of 3 bytes each, rows stored bottom-up: memory
 *   row 0 is the bottom row of the picture, and picture row y (0 = top) is
 *   memory row height - 1 - y.  The row stride is exactly width * 3 bytes,
 *   with no padding.  Pixel (x, y) starts at byte
 *
 *       ((size_t)(height - 1 - y) * width + x) * 3
 *
 *   computed in the pointer's width, as the cast says: the product passes
 *   2^31 in a buffer over 2 GiB, and 32-bit arithmetic lands elsewhere.
 *   One picture row down is (size_t)width * 3 bytes back.
 *
 *   A painted pixel's three bytes receive, in memory order, bits 16-23,
 *   8-15 and 0-7 of color: with color = 0x00BBGGRR that is blue, green,
 *   red.  Bits 24-31 of color are ignored.  The buffer is never read.
 *
 * Glyph table (font), read only
 *
 *   8 bytes per glyph; glyph n is bytes 8n .. 8n + 7, any number of glyphs:
 *   the glyph starts at font + 8 * (size_t)code, again in the pointer's
 *   width (8 * code passes 2^31 for a code from 2^28 up).
 *   Byte r is the glyph's row r, row 0 at the top.  Bit 7 of a row byte is
 *   the leftmost pixel, bit 0 the rightmost; 1 = paint, 0 = leave.  Exactly
 *   the glyph's 8 bytes are read, and only the painted pixels are written.
 *
 * ------------------------------------------------------------------------
 * Limits
 *
 *   The host keeps the cell wholly inside the buffer (0 <= x <= width - 8
 *   and 0 <= y <= height - 8), keeps code inside its table, passes a buffer
 *   of at least width * height * 3 bytes, and a table that does not overlap
 *   it.  Nothing is checked or clipped for a host that keeps these limits:
 *   offsets are those of the formulas above for every width, height and
 *   code the arguments allow, so buffers over 2 GiB work.
 *
 *   What happens beyond the limits is each library's own choice.  This
 *   library also makes such a call safe:
 *   - this library also clips a cell partly outside the buffer: its pixels
 *     inside the buffer are painted exactly as an unclipped call would paint
 *     them, nothing outside the buffer is touched, and only the glyph rows
 *     that land are read;
 *   - this library also paints nothing for a cell wholly outside, a width or
 *     height below 1, a null pixels or font pointer, or a negative code.
 */
#ifndef GLYPHBLIT_H
#define GLYPHBLIT_H

#include <stddef.h>
#include <stdint.h>

/* The version of the contract this header states (see above). */
#define GLYPHBLIT_ABI_VERSION 1

/* The calling convention of the export. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define GLYPHBLIT_CALL __cdecl
#else
#define GLYPHBLIT_CALL
#endif

/* Marks the definition of the export, for a library that implements this
 * interface.  Hosts never need it: they find the export by name. */
#if defined(_WIN32)
#define GLYPHBLIT_EXPORT __declspec(dllexport)
#else
#define GLYPHBLIT_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Paints glyph code of font at cell (x, y) (left column, top row in picture
 * coordinates) into the width x height frame buffer pixels, in color.
 * code is used whole: indexes above 255 reach glyphs beyond the 256th.
 */
void GLYPHBLIT_CALL glyphblit(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height, int32_t x, int32_t y,
                              int32_t code, int32_t color);

/*
 * The export's type, for a host that looks it up by name:
 *     glyphblit_fn blit = (glyphblit_fn)dlsym(lib, "glyphblit");
 */
typedef void(GLYPHBLIT_CALL* glyphblit_fn)(uint8_t* pixels, const uint8_t* font, int32_t width, int32_t height,
                                           int32_t x, int32_t y, int32_t code, int32_t color);

#ifdef __cplusplus
}
#endif

#endif /* GLYPHBLIT_H */
