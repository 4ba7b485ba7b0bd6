; LDIR into a hole (run with --absent 0x9000): four bytes land at
; 0x8ffc-0x8fff, the fifth iteration's write to 0x9000 faults.
	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x0000
	ld hl, #source
	ld de, #0x8ffc
	ld bc, #8
	ldir
	halt
source:
	.db 1, 2, 3, 4, 5, 6, 7, 8
