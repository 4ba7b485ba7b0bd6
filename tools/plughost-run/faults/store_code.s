; A store into a code page: the program's own page is read-only.  The
; first store, to the data page, stays; the second faults.
	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x0000
	ld a, #0x11
	ld (0x8000), a
	ld a, #0x55
	ld (0x0100), a
	halt
