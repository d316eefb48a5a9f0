/*
 * Assembles small MIPS programs that exercise shifts, unaligned loads, 64-bit arithmetic and
 * comparisons, and places them in guest memory ready to run. A writer per program emits
 * instructions into a local buffer through the assembler; the start function copies the result to
 * a fixed address and points the EE at it. Nothing checks the results: they are meant to be read
 * from the registers while stepping.
 */
#include "ui_win32/debugger/DebuggerTestPrograms.h"
#include <cstring>
#include "mips/MIPSAssembler.h"
#include "ps2/PS2VM.h"

namespace
{
	// The registers' numbers in the MIPS convention, as they are encoded in the instructions.
	enum : unsigned int
	{
		R0 = 0,
		V0 = 2,
		T0 = 8,
		T1 = 9,
		T2 = 10,
		K0 = 26,
		K1 = 27,
		GP = 28,
	};

	typedef void (CMIPSAssembler::*ShiftEmitter)(unsigned int rd, unsigned int rt, unsigned int sa);
	typedef void (CMIPSAssembler::*VariableShiftEmitter)(unsigned int rd, unsigned int rt, unsigned int rs);

	// T1 = n, then T2 = T0 shifted by T1, for n = 0, 4, ..., last.
	void WriteVariableShifts(CMIPSAssembler& assembler, VariableShiftEmitter shift, unsigned int last)
	{
		// The end is included: a last of 32 gives nine pairs of instructions. The 32-bit shifts
		// use the low five bits of T1 and the 64-bit ones the low six, so the final amounts of 32
		// and 64 shift by 0.
		for(unsigned int n = 0; n <= last; n += 4)
		{
			assembler.ADDIU(T1, R0, static_cast<uint16_t>(n));
			(assembler.*shift)(T2, T0, T1);
		}
	}

	// T2 = T0 shifted by n for n = 0, 4, ..., 32; the amount field has five
	// bits, so the last pass shifts by 0 again.
	void WriteFixedShifts(CMIPSAssembler& assembler, ShiftEmitter shift)
	{
		for(unsigned int n = 0; n <= 32; n += 4)
		{
			(assembler.*shift)(T2, T0, n & 31);
		}
	}

	// T0 becomes 0x808080FF. Its top bit is set, so arithmetic and logical right shifts give
	// different results.
	void WriteShiftTest(CMIPSAssembler& assembler)
	{
		assembler.LUI(T0, 0x8080);
		assembler.ORI(T0, T0, 0x80FF);
		WriteVariableShifts(assembler, &CMIPSAssembler::SLLV, 32);
		WriteVariableShifts(assembler, &CMIPSAssembler::SRAV, 32);
		WriteVariableShifts(assembler, &CMIPSAssembler::SRLV, 32);
		WriteFixedShifts(assembler, &CMIPSAssembler::SLL);
		WriteFixedShifts(assembler, &CMIPSAssembler::SRA);
		WriteFixedShifts(assembler, &CMIPSAssembler::SRL);
	}

	void WriteShift64Test(CMIPSAssembler& assembler)
	{
		assembler.LUI(T0, 0x8080);
		// The immediate is sign-extended, so this subtracts 1 and leaves 0x807FFFFF in the low
		// word. DSLL32 by 0 then shifts by 32, and the ORI completes T0 as 0x807FFFFF000080FF.
		assembler.ADDIU(T0, T0, 0xFFFF);
		assembler.DSLL32(T0, T0, 0);
		assembler.ORI(T0, T0, 0x80FF);
		WriteVariableShifts(assembler, &CMIPSAssembler::DSLLV, 64);
		WriteVariableShifts(assembler, &CMIPSAssembler::DSRLV, 64);
		// The forms ending in 32 add 32 to the encoded amount, so together with the plain forms
		// below the fixed shifts cover both halves of the 64-bit range.
		WriteFixedShifts(assembler, &CMIPSAssembler::DSRA32);
		WriteFixedShifts(assembler, &CMIPSAssembler::DSRL32);
		WriteFixedShifts(assembler, &CMIPSAssembler::DSLL32);
		WriteFixedShifts(assembler, &CMIPSAssembler::DSLL);
		WriteFixedShifts(assembler, &CMIPSAssembler::DSRA);
		WriteFixedShifts(assembler, &CMIPSAssembler::DSRL);
	}

	void WriteSplitLoadTest(CMIPSAssembler& assembler)
	{
		// The bytes 0x00 to 0x0F at guest addresses 0 to 15.
		for(unsigned int k = 0; k < 4; k++)
		{
			// For k = 1 the halves are 0x0706 and 0x0504, stored as 0x07060504 at address 4. In
			// little-endian order each byte then equals its own address, which makes a wrong load
			// easy to spot.
			assembler.LUI(T0, static_cast<uint16_t>(0x0302 + 0x0404 * k));
			assembler.ORI(T0, T0, static_cast<uint16_t>(0x0100 + 0x0404 * k));
			assembler.SW(T0, static_cast<uint16_t>(4 * k), R0);
		}
		// Every alignment of an unaligned word, then of a doubleword.
		for(unsigned int k = 0; k < 4; k++)
		{
			assembler.ADDIU(T0, R0, static_cast<uint16_t>(k));
			// On a little-endian machine LWL takes the address of the last byte and LWR that of
			// the first. For k = 1 the pair reads bytes 1 to 4, so T1 = 0x04030201.
			assembler.LWL(T1, 3, T0);
			assembler.LWR(T1, 0, T0);
		}
		for(unsigned int k = 0; k < 8; k++)
		{
			assembler.ADDIU(T0, R0, static_cast<uint16_t>(k));
			// The last pass, k = 7, reads bytes 7 to 14 and so stays inside the 16 bytes written
			// above.
			assembler.LDL(T1, 7, T0);
			assembler.LDR(T1, 0, T0);
		}
	}

	void WriteAddition64Test(CMIPSAssembler& assembler)
	{
		// T0 = 0xFFFFFFF0FFFFFFFF, built 16 bits at a time.
		assembler.DADDU(T0, R0, R0);
		// ORI zero-extends its immediate, so each step fills the low 16 bits without disturbing
		// those above; ADDIU would sign-extend 0xFFFF and spoil them.
		assembler.ORI(T0, T0, 0xFFFF);
		assembler.DSLL(T0, T0, 16);
		assembler.ORI(T0, T0, 0xFFF0);
		assembler.DSLL(T0, T0, 16);
		assembler.ORI(T0, T0, 0xFFFF);
		assembler.DSLL(T0, T0, 16);
		assembler.ORI(T0, T0, 0xFFFF);
		// Carries across the 32-bit boundary, both ways.
		assembler.DADDIU(T1, T0, 1);
		assembler.ADDIU(T2, R0, 1);
		// The sum is 0xFFFFFFF100000000, the same as T1, and the subtraction borrows back to
		// 0xFFFFFFF0FFFFFFFF. Adding the immediate 0xFFFF, which is -1, takes T1 to that value
		// too.
		assembler.DADDU(T0, T2, T0);
		assembler.DSUBU(T0, T0, T2);
		assembler.DADDIU(T1, T1, 0xFFFF);
		// T0 = 0x8FFFFFFF00000000, then a branch to itself to end on.
		assembler.DADDU(T0, R0, R0);
		assembler.ORI(T0, T0, 0x8FFF);
		assembler.DSLL(T0, T0, 16);
		assembler.ORI(T0, T0, 0xFFFF);
		assembler.DSLL32(T0, T0, 0);
		// As a 64-bit number T0 is negative, so the branch is taken. The offset of -1 counts from
		// the following instruction and therefore leads back to the branch.
		assembler.BLEZ(T0, 0xFFFF);
	}

	void WriteSltTest(CMIPSAssembler& assembler)
	{
		// K0 = 0xFFFFFFFFFFFF0000, K1 = 0xFFFFFFFF00000000, GP = 0xFFFF.
		assembler.LUI(K0, 0xFFFF);
		// K1 has an empty low word, so comparing only 32 bits would give 0 where the second
		// comparison expects 1. A signed comparison would turn the last result from 0 to 1.
		assembler.DSLL(K1, K0, 16);
		assembler.DSRL32(GP, K0, 16);
		assembler.DADDIU(V0, R0, 0);
		// Unsigned 64-bit comparisons: 1, 1, 1, then 0.
		assembler.SLTU(T0, V0, K0);
		assembler.SLTU(T0, V0, K1);
		assembler.SLTU(T0, V0, GP);
		assembler.SLTU(T0, K0, GP);
	}
}

// Returns the number of words written to target, which must have room for them;
// DEBUGGER_TEST_PROGRAM_MAX_WORDS is the size of the buffer used here and by the caller below.
size_t AssembleDebuggerTestProgram(DEBUGGER_TEST_PROGRAM program, uint32_t* target)
{
	uint32_t words[DEBUGGER_TEST_PROGRAM_MAX_WORDS] = {};
	CMIPSAssembler assembler(words);
	switch(program)
	{
	case DEBUGGER_TEST_PROGRAM::SHIFT:
		WriteShiftTest(assembler);
		break;
	case DEBUGGER_TEST_PROGRAM::SHIFT_64:
		WriteShift64Test(assembler);
		break;
	case DEBUGGER_TEST_PROGRAM::SPLIT_LOAD:
		WriteSplitLoadTest(assembler);
		break;
	case DEBUGGER_TEST_PROGRAM::ADDITION_64:
		WriteAddition64Test(assembler);
		break;
	case DEBUGGER_TEST_PROGRAM::SLT:
		WriteSltTest(assembler);
		break;
	}
	// Done before the copy, so that the words handed out are final.
	assembler.ResolveLabelReferences();
	const size_t count = assembler.GetWordCount();
	memcpy(target, words, count * sizeof(uint32_t));
	return count;
}

// The machine must not be running: memory, translated code and the PC change one after another,
// and the EE could otherwise run a mixture of old and new.
void StartDebuggerTestProgram(DEBUGGER_TEST_PROGRAM program, CPS2VM& machine)
{
	uint32_t words[DEBUGGER_TEST_PROGRAM_MAX_WORDS] = {};
	const size_t count = AssembleDebuggerTestProgram(program, words);
	const uint32_t size = static_cast<uint32_t>(count * sizeof(uint32_t));
	memcpy(machine.GetRam() + DEBUGGER_TEST_PROGRAM_ADDRESS, words, size);
	// Blocks already translated from this range would keep running the previous program. The end
	// address is that of the last byte, hence the - 1.
	machine.GetEeExecutor().ClearActiveBlocksInRange(DEBUGGER_TEST_PROGRAM_ADDRESS,
	                                                 DEBUGGER_TEST_PROGRAM_ADDRESS + size - 1);
	machine.GetEeContext().state.pc = DEBUGGER_TEST_PROGRAM_ADDRESS;
}
