/* Guest executables for tests and benchmarks: one loadable segment at the
   usual PS2 program address, none of the MIPS note sections. */
ENTRY(_start)
SECTIONS
{
	. = 0x00100000;
	.text : { *(.text.start) *(.text*) }
	.rodata : { *(.rodata*) }
	.data : { *(.data*) *(.sdata*) }
	.bss : { *(.sbss*) *(.bss*) *(COMMON) }
	/DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.comment) *(.pdr) *(.mdebug*) *(.note*) }
}
