# Stores at the end of RAM, across it, to a handler region and to
# unmapped addresses.
	.include "Setup.inc"
	SET32 $20, 0x1FFF0
	SET32 $2, 0x11223344
	SET64 $3, 0x55667788, 0x99AABBCC
	sw $2, 12($20)
	sh $2, 8($20)
	sb $2, 7($20)
	sw $2, 5($20)
	sd $3, -8($20)
	sw $2, 14($20)
	SET32 $21, 0x10000000
	sw $2, 0x40($21)
	sh $2, 0x42($21)
	SET32 $22, 0x00040000
	sw $2, 0($22)
	FINISH
