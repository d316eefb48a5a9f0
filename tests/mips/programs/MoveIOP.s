# MOVZ and MOVN test only the low word of rt on the IOP. MIPS I assemblers
# don't know them, so they are written as words.
	.include "Setup.inc"
	.macro MOVZ rd, rs, rt
	.word (\rs << 21) | (\rt << 16) | (\rd << 11) | 0x0A
	.endm
	.macro MOVN rd, rs, rt
	.word (\rs << 21) | (\rt << 16) | (\rd << 11) | 0x0B
	.endm
	SET32 $2, 0
	SET32 $3, 0x11111111
	MOVZ 5, 3, 2
	MOVN 6, 3, 2
	FINISH
