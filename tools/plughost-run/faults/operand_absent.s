; An instruction whose opcode is the last byte of a present page and whose
; operand bytes lie on an absent one (run with --absent 0x1000): LD HL,nn
; with its opcode at 0x0fff, the fetch of its first operand byte faults.
	.area _HEADER (ABS)
	.org 0x0000
	ld sp, #0x0000
	jp 0x0fff
	.org 0x0fff
	.db 0x21
