/*
 * glyphblit.h — host interface of the glyphblit plug-in.
 *
 * glyphblit paints one 8x8 monochrome glyph from a glyph table that the host
 * supplies into the host's 24-bit frame buffer, in one colour.  Only the
 * glyph's set pixels are painted; the rest of the cell keeps what the buffer
 * held, so text lands on whatever background is already there.
 *
 * What follows states the contract that every glyph plug-in of this ABI
 * keeps; where the contract leaves a choice open, what this library does is
 * marked apart, as "this library also ...".  A host that relies on those
 * marks relies on glyphblit itself, not on the ABI.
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
 *       ((height - 1 - y) * width + x) * 3
 *
 *   A painted pixel's three bytes receive, in memory order, bits 16-23,
 *   8-15 and 0-7 of color: with color = 0x00BBGGRR that is blue, green,
 *   red.  Bits 24-31 of color are ignored.  The buffer is never read.
 *
 * Glyph table (font), read only
 *
 *   8 bytes per glyph; glyph n is bytes 8n .. 8n + 7, any number of glyphs.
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
 *   offsets are those of the formula above for every width and height the
 *   arguments allow, so buffers over 2 GiB work.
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

#include <stdint.h>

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
