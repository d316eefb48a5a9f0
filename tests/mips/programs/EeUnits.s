# The EE's multiply-accumulate, its second multiply unit, the shift-amount
# register, the quadword load and store and REEXCPT.
	.include "Setup.inc"
	SET32 $2, 0xFFFFFFF0
	SET32 $3, 1
	mtlo $2
	mthi $3
	SET32 $4, 4
	SET32 $5, 8
	SET32 $7, 0xFFFFFFFD
	madd $0, $4, $5
	madd $6, $7, $5
	mult1 $8, $4, $7
	mfhi1 $10
	multu1 $9, $7, $5
	mfhi1 $11
	div1 $0, $7, $4
	mflo1 $12
	mfhi1 $13
	divu1 $0, $7, $4
	SET64 $14, 0x12345678, 0x9ABCDEF0
	mtlo1 $14
	mflo1 $15
	mthi1 $5
	SET32 $16, 2
	mtsah $16, 5
	.word 0x0000001D
	SET32 $17, 0x2000
	lq $18, 4($17)
	sq $18, 0x24($17)
	lq $19, 0x20($17)
	FINISH
