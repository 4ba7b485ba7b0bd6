; Start-up code for C programs on the plughost-run machine, for SDCC's
; z80 port.  The machine starts at 0x0000 with the program's pages
; read-only; link code at 0x0100 and data at 0x8000 (a page of its own,
; read-write), and the stack grows down from the top of the 64 KiB:
;   sdldz80 -i -b _CODE=0x0100 -b _DATA=0x8000 -k SDCC_Z80_LIB -l z80 \
;       prog.ihx crt0.rel putchar.rel prog.rel
; main's return value is the exit status (port 0x02).
	.module crt0
	.globl _main
	.globl l__INITIALIZER
	.globl s__INITIALIZER
	.globl s__INITIALIZED

	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x0000
	call gsinit
	call _main
	; SDCC returns an int in DE: its low byte is the status.
	ld a, e
	out (0x02), a
	halt

	; The order of the areas, as the linker lays them out after
	; _CODE and _DATA.
	.area _HOME
	.area _CODE
	.area _INITIALIZER
	.area _GSINIT
	.area _GSFINAL
	.area _DATA
	.area _INITIALIZED
	.area _BSEG
	.area _BSS
	.area _HEAP

	; Initialised globals: their values, kept with the code, copied
	; to their place in the data page.  The rest of memory starts 0.
	.area _GSINIT
gsinit::
	ld bc, #l__INITIALIZER
	ld a, b
	or a, c
	jr z, gsinit_done
	ld de, #s__INITIALIZED
	ld hl, #s__INITIALIZER
	ldir
gsinit_done:
	.area _GSFINAL
	ret
