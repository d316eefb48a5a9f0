# Lane and copy orders of the multimedia instructions, rd apart from and
# equal to their sources.
	.include "Setup.inc"
	SET128 $2, 0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C
	SET128 $3, 0x13121110, 0x17161514, 0x1B1A1918, 0x1F1E1D1C
	pextlw $4, $2, $3
	pcpyud $5, $2, $3
	ppach $6, $2, $3
	pextlb $7, $2, $3
	prot3w $8, $3
	pcpyh $9, $3
	mtsab $0, 3
	qfsrv $10, $2, $3
	pcpyld $11, $2, $3
	por $12, $2, $0
	pcpyld $12, $12, $3
	por $13, $3, $0
	pcpyld $13, $2, $13
	por $14, $2, $0
	pcpyud $14, $14, $3
	por $15, $3, $0
	pcpyud $15, $2, $15
	por $16, $3, $0
	prot3w $16, $16
	por $17, $3, $0
	pcpyh $17, $17
	pextlh $18, $2, $3
	ppacb $19, $2, $3
	pextuw $20, $2, $3
	pextub $21, $2, $3
	pxor $22, $2, $3
	pnor $23, $2, $3
	psubb $24, $2, $3
	psubw $25, $2, $3
	paddh $26, $2, $3
	pcgth $27, $3, $2
	pcgth $28, $2, $3
	FINISH
