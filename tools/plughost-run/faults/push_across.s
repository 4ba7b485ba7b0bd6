; PUSH across a page boundary (run with --absent 0x8000): the high byte
; goes to 0x9000 first, then the low byte's write to 0x8fff faults.
	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x9001
	ld hl, #0x3412
	push hl
	halt
