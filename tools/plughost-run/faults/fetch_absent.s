; A jump to an absent page (run with --absent 0x9000): the opcode fetch
; there faults.
	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x0000
	jp 0x9000
