; A 16-bit store split across a page boundary (run with --absent 0x9000):
; the low byte lands at 0x8fff, the high byte's write to 0x9000 faults.
	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x0000
	ld hl, #0x3412
	ld (0x8fff), hl
	halt
