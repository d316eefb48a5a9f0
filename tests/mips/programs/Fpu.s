# The FPU ($f1 = 1.5, $f2 = -1.0): arithmetic, the divide-by-zero rule,
# conversions, word moves, the accumulator, compares and their branches,
# loads and stores.
	.include "Setup.inc"
	SET32 $2, 0x3FC00000
	SET32 $3, 0xBF800000
	mtc1 $2, $f1
	mtc1 $3, $f2
	add.s $f3, $f1, $f2
	sub.s $f4, $f1, $f2
	mul.s $f5, $f1, $f2
	div.s $f6, $f1, $f2
	mtc1 $0, $f7
	div.s $f8, $f1, $f7
	SET32 $4, 0x80000000
	mtc1 $4, $f9
	div.s $f10, $f1, $f9
	neg.s $f11, $f7
	neg.s $f12, $f1
	abs.s $f13, $f5
	mov.s $f14, $f2
	SET32 $5, 0xBFD9999A
	mtc1 $5, $f15
	trunc.w.s $f16, $f15
	SET32 $6, 0x4F32D05E
	mtc1 $6, $f17
	trunc.w.s $f18, $f17
	SET32 $7, -3
	mtc1 $7, $f19
	cvt.s.w $f20, $f19
	mfc1 $8, $f12
	mfc1 $9, $f3
	adda.s $f1, $f2
	madd.s $f21, $f1, $f2
	msub.s $f22, $f1, $f2
	mula.s $f1, $f1
	max.s $f23, $f1, $f2
	min.s $f24, $f1, $f2
	SET32 $10, 0x40100000
	mtc1 $10, $f25
	# sqrt.s $f26 of ft = $f25; the fs field names $f1, which is not read
	.word 0x46190E84
	SETADDR $11, fpuData
	lwc1 $f27, 0($11)
	swc1 $f27, 4($11)
	swc1 $f1, 8($11)

	SET32 $12, 0x02000000
	ctc1 $12, $31
	SET32 $13, 0x12345678
	ctc1 $13, $30
	c.lt.s $f2, $f1
	# c.lt.s on cc1 of $f1, $f2
	.word 0x46020934
	bc1t 1f
	ori $14, $0, 1
	ori $14, $14, 2
1:	c.eq.s $f1, $f1
	bc1fl 2f
	ori $15, $0, 1
	ori $16, $0, 1
2:	c.eq.s $f1, $f2
	bc1f 3f
	ori $17, $0, 1
	ori $17, $17, 2
	# c.lt.s on cc1 of $f2, $f1, then bc1t on cc1
3:	.word 0x46011134
	.word 0x45050002
	ori $18, $0, 1
	ori $18, $18, 2
	c.le.s $f1, $f1
	bc1tl 4f
	ori $19, $0, 1
	ori $19, $19, 2
4:	c.le.s $f1, $f2
	bc1t 5f
	ori $20, $0, 1
	ori $20, $20, 2
5:	FINISH

	.data
	.globl fpuData
fpuData:
	.word 0x7F812345, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE
