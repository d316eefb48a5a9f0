/* An IOP module: one loadable segment at 0, the module-info section
   outside it, none of the MIPS note sections. */
ENTRY(_start)
SECTIONS
{
	. = 0;
	.text : { *(.text.start) *(.text*) }
	.rodata : { *(.rodata*) }
	.data : { *(.data*) *(.sdata*) }
	.bss : { *(.sbss*) *(.bss*) *(COMMON) }
	_gp = ALIGN(16) + 0x7FF0;
	.iopmod 0 : { *(.iopmod) }
	/DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.comment) *(.pdr) *(.mdebug*) *(.note*) }
}
