# The import tables of the test modules, and the relocation patterns the
# loader must get right that a compiler is not bound to emit.
	.include "IopImports.inc"

	.section .text.imports, "ax"
	IMPORT_TABLE stdio
	IMPORT_STUB printf, 4
	IMPORT_END

	IMPORT_TABLE sysclib
	IMPORT_STUB strlen, 27
	IMPORT_END

	IMPORT_TABLE loadcore
	IMPORT_STUB RegisterLibraryEntries, 6
	IMPORT_END

	IMPORT_TABLE thbase
	IMPORT_STUB GetThreadId, 20
	IMPORT_END

	IMPORT_TABLE calc
	IMPORT_STUB calc_add, 0
	IMPORT_END

# v0 = &target, v1 = its high half alone: two HI16s before one LO16.
	.text
	.globl shared_low
shared_low:
	lui $2, %hi(shared_target)
	lui $3, %hi(shared_target)
	jr $ra
	addiu $2, $2, %lo(shared_target)

	.data
	.globl shared_target
	.balign 16
shared_target:
	.word 0x5AFE

# The module-info section: its word at + 8 becomes the gp offset.
	.section .iopmod, ""
	.word 0, 0, 0, 0
