/*
 * Runs small MIPS programs on a guest machine and compares the resulting CPU state, and in some
 * tests RAM, with values worked out on the host. The usual path is to load a program, copy the
 * preset state, apply the expected changes to the copy, run, then compare the two. The copy has to
 * be taken before the run, since it supplies the expected value of whatever the program should
 * leave alone. Many programs come in three variants with the same expected results apart from
 * addresses. Later tests use the assembler, another address translator and the edges of RAM.
 */
#include <gtest/gtest.h>
#include "GuestMachine.h"
#include "mips/MIPSAssembler.h"
#include "g_logic64_v0.h"
#include "g_logic64_v1.h"
#include "g_logic64_v2.h"
#include "g_boundaries_v0.h"
#include "g_boundaries_v1.h"
#include "g_boundaries_v2.h"
#include "g_branches_v0.h"
#include "g_branches_v1.h"
#include "g_branches_v2.h"
#include "g_highwords_v0.h"
#include "g_highwords_v1.h"
#include "g_highwords_v2.h"
#include "g_loop_v0.h"
#include "g_loop_v1.h"
#include "g_loop_v2.h"
#include "g_memory_v0.h"
#include "g_memory_v1.h"
#include "g_memory_v2.h"
#include "g_move_ee_v0.h"
#include "g_move_ee_v1.h"
#include "g_move_ee_v2.h"
#include "g_move_iop_v0.h"
#include "g_move_iop_v1.h"
#include "g_move_iop_v2.h"
#include "g_muldiv_ee_v0.h"
#include "g_muldiv_ee_v1.h"
#include "g_muldiv_ee_v2.h"
#include "g_muldiv_iop_v0.h"
#include "g_muldiv_iop_v1.h"
#include "g_muldiv_iop_v2.h"
#include "g_storeboundaries_v0.h"
#include "g_storeboundaries_v1.h"
#include "g_storeboundaries_v2.h"
#include "g_traps_ee.h"
#include "g_zero_v0.h"
#include "g_zero_v1.h"
#include "g_zero_v2.h"
#include "g_traps_iop.h"

namespace
{
	// Runs the program on a preset context and checks the whole register
	// block against the preset plus the listed changes.
	void CheckProgram(const PROGRAM& program, MIPS_REGSIZE regSize, uint32_t highPreset,
	                  const std::function<void(MIPSCPUSTATE&)>& changes, const std::string& name)
	{
		auto machine = LoadProgram(program, regSize, highPreset);
		// Starting from the preset means that a register changed by the program but not listed in
		// the changes shows up as a difference.
		MIPSCPUSTATE expected = machine->cpu->state;
		changes(expected);
		ApplyFinish(expected, program);
		machine->Run();
		ExpectStatesEqual(expected, machine->cpu->state, name);
		// The state expected from the first machine is reused here, which relies on both loads
		// presetting the same values for the same highPreset.
		if(regSize == MIPS_REGSIZE_64)
		{
			// The EE's own set keeps every MIPS IV result.
			auto ee = LoadProgram(program, std::make_unique<CMA_EE>(), highPreset);
			ee->Run();
			ExpectStatesEqual(expected, ee->cpu->state, name + " on the EE set");
		}
	}

	// The reference to an array of three makes the compiler reject a list with another number of
	// variants.
	void CheckVariants(const PROGRAM (&variants)[3], MIPS_REGSIZE regSize,
	                   const std::function<void(MIPSCPUSTATE&)>& changes, const std::string& name)
	{
		for(int variant = 0; variant < 3; variant++)
		{
			CheckProgram(variants[variant], regSize, 0xDEAD0000, changes, name + " variant " + std::to_string(variant));
		}
	}

	// Leaves w[1] alone, so the expected high word stays at its preset. Use SetGpr64 where the
	// instruction should change the whole 64-bit register.
	void SetLow(MIPSCPUSTATE& state, unsigned int reg, uint32_t value)
	{
		state.gpr[reg].w[0] = value;
	}
}

TEST(ProgramTest, SignExtensionAnd64BitLogic)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_logic64);
	CheckVariants(
	    variants, MIPS_REGSIZE_64,
	    [](MIPSCPUSTATE& s)
	    {
		    SetGpr64(s, 2, 0xFFFFFFFF80000000);
		    SetGpr64(s, 3, 0x0000000000001234);
		    SetGpr64(s, 4, 0xFFFFFFFF80005678);
		    // A zero result has to be listed too, because the preset high word is not zero.
		    SetGpr64(s, 5, 0);
		    SetGpr64(s, 6, 0x5070);
		    SetGpr64(s, 7, 0x1233);
		    SetGpr64(s, 8, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 9, 1);
		    SetGpr64(s, 10, 0);
		    SetGpr64(s, 11, 1);
		    SetGpr64(s, 12, 0);
		    SetGpr64(s, 13, 1);
		    // $14 and $15 have the same low word and differ only in the high one, which tells sign
		    // extension from zero extension.
		    SetGpr64(s, 14, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 15, 0x00000000FFFFFFFF);
		    SetGpr64(s, 16, 0x000000000FFFFFFF);
		    SetGpr64(s, 17, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 18, 0xFFFFFFFF8000FFFF);
		    SetGpr64(s, 19, 0xFFFFFFFFFFFFEDCB);
		    SetGpr64(s, 20, 0xFFFFFFFF80001234);
		    SetGpr64(s, 21, 0xFFFFFFFF80000000);
		    SetGpr64(s, 22, 0x0000123400000000);
		    // One less than the value in $22: the borrow passes from the high word into the low
		    // one, which a 32-bit subtraction could not show.
		    SetGpr64(s, 23, 0x00001233FFFFFFFF);
		    SetGpr64(s, 24, 0x0000000180000000);
		    SetGpr64(s, 25, 0x0000001800000000);
		    SetGpr64(s, 26, 0x00000000C0000000);
		    SetGpr64(s, 27, 0x0000000300000000);
		    SetGpr64(s, 28, 0xFFFFFFFE80001234);
		    SetGpr64(s, 29, 0xFFFFFFFF91A00000);
		    SetGpr64(s, 30, 0x000000007FFF7FFF);
	    },
	    "Logic64");
}

TEST(ProgramTest, IopHighWordRules)
{
	// High words were preset to 0xDEAD00nn, n the register number.
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_highwords);
	CheckVariants(
	    variants, MIPS_REGSIZE_32,
	    [](MIPSCPUSTATE& s)
	    {
		    SetLow(s, 2, 0x80000000);
		    SetLow(s, 3, 0x00001234);
		    SetLow(s, 4, 0x12340000);
		    SetLow(s, 5, 0x1235);
		    SetLow(s, 6, 0x12340);
		    // Here the high word is expected to become 0, unlike the SetLow registers around it,
		    // whose high words keep the preset.
		    SetGpr64(s, 7, 0x34);
		    // The high word is 0xDEAD0003, the preset of $3, not the 0xDEAD0008 that $8 started
		    // with. The result therefore carries over the high word of another register.
		    SetGpr64(s, 8, 0xDEAD000300001235);
		    SetGpr64(s, 9, 0xDEAD00030000123B);
		    SetGpr64(s, 10, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 11, 0xDEAD000380001234);
		    SetGpr64(s, 12, 0x0000000180001234);
		    // Equals the XOR of $2 and $3 over 64 bits: 0xDEAD0002 with 0xDEAD0003 gives 1, and
		    // 0x80000000 with 0x1234 gives 0x80001234.
		    SetGpr64(s, 13, 0x2152FFFC7FFFEDCB);
		    // The complement of the value in $11, high word included: 0xDEAD0003 turns into
		    // 0x2152FFFC.
		    SetLow(s, 14, 0);
		    SetLow(s, 15, 1);
		    SetLow(s, 16, 0);
		    // Built from the preset low word, which is still unchanged in the copy at this point.
		    SetLow(s, 17, s.gpr[17].w[0] | 7);
		    // 0x80000000 shifted right by 4 without its sign; the next value is the same shift
		    // with the sign bit copied in.
		    SetLow(s, 18, 0x08000000);
		    SetLow(s, 19, 0xF8000000);
		    SetLow(s, 20, 0x80001234);
		    SetLow(s, 21, 0x80001234);
	    },
	    "HighWords32");
}

TEST(ProgramTest, ConditionalMovesTestTheRegisterWidth)
{
	const PROGRAM ee[] = PROGRAM_VARIANTS(g_move_ee);
	CheckVariants(
	    ee, MIPS_REGSIZE_64,
	    [](MIPSCPUSTATE& s)
	    {
		    // The low word is zero but the register is not, so a test of the low word alone would
		    // decide the wrong way on the EE.
		    SetGpr64(s, 2, 0x0000000100000000);
		    SetGpr64(s, 3, 0x11111111);
		    SetGpr64(s, 4, 0x22222222);
		    // $5 is left out on purpose of the list: it must come through with its preset value.
		    SetGpr64(s, 6, 0x11111111);
		    SetGpr64(s, 7, 0x22222222);
	    },
	    "MoveEE");
	const PROGRAM iop[] = PROGRAM_VARIANTS(g_move_iop);
	CheckVariants(
	    iop, MIPS_REGSIZE_32,
	    [](MIPSCPUSTATE& s)
	    {
		    // The high word keeps its preset 0xDEAD0002, so a 64-bit test would take this register
		    // for nonzero although its 32-bit value is 0.
		    SetLow(s, 2, 0);
		    SetLow(s, 3, 0x11111111);
		    SetLow(s, 5, 0x11111111);
	    },
	    "MoveIOP");
}

TEST(ProgramTest, MultiplyAndDivide)
{
	const PROGRAM ee[] = PROGRAM_VARIANTS(g_muldiv_ee);
	CheckVariants(
	    ee, MIPS_REGSIZE_64,
	    [](MIPSCPUSTATE& s)
	    {
		    // $2 and $3 hold -7 and 2. Division truncates toward zero, so the quotient is -3 and
		    // the remainder -1, with the sign of the dividend.
		    SetGpr64(s, 2, 0xFFFFFFFFFFFFFFF9);
		    SetGpr64(s, 3, 2);
		    SetGpr64(s, 4, 0xFFFFFFFFFFFFFFFD);
		    SetGpr64(s, 5, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 6, 0);
		    SetGpr64(s, 7, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 8, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 9, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 10, 1);
		    SetGpr64(s, 11, 0xFFFFFFFFFFFFFFFE);
		    SetGpr64(s, 12, 0xFFFFFFFFFFFFFFFF);
		    SetGpr64(s, 13, 0xFFFFFFFFFFFFFFF2);
		    SetGpr64(s, 14, 0xFFFFFFFF80000000);
		    SetGpr64(s, 15, 0xFFFFFFFF80000000);
		    SetGpr64(s, 16, 0);
		    // The unsigned view of the same bits: 0xFFFFFFF9 divided by 2 is 0x7FFFFFFC with
		    // remainder 1.
		    SetGpr64(s, 17, 0x7FFFFFFC);
		    SetGpr64(s, 18, 1);
		    s.lo[0] = 4;
		    s.lo[1] = 0;
		    s.hi[0] = 0;
		    s.hi[1] = 0;
	    },
	    "MulDivEE");
	const PROGRAM iop[] = PROGRAM_VARIANTS(g_muldiv_iop);
	CheckVariants(
	    iop, MIPS_REGSIZE_32,
	    [](MIPSCPUSTATE& s)
	    {
		    SetLow(s, 2, 5);
		    SetLow(s, 3, 0);
		    SetGpr64(s, 4, 0xFFFFFFFFFFFFFFFF);
		    SetLow(s, 5, 0xFFFFFFF9);
		    SetLow(s, 6, 2);
		    SetGpr64(s, 7, 0xFFFFFFFFFFFFFFFF);
		    // -7 times 2 is -14. Its 64-bit product splits into 0xFFFFFFF2 for LO and 0xFFFFFFFF
		    // for HI, and the second word of each repeats the sign.
		    s.lo[0] = 0xFFFFFFF2;
		    s.lo[1] = 0xFFFFFFFF;
		    s.hi[0] = 0xFFFFFFFF;
		    s.hi[1] = 0xFFFFFFFF;
	    },
	    "MulDivIOP");
}

namespace
{
	// The little-endian merge rules of the unaligned loads and stores, byte
	// masks as the MIPS IV definitions give them.
	uint64_t Sext32(uint32_t value)
	{
		// The step through int32_t is what copies bit 31 upward; widening the unsigned value
		// directly would fill the high word with zeros. 0x87868584 becomes 0xFFFFFFFF87868584.
		return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
	}

	// The argument word is the aligned word and k the byte offset in it, 0 to 3. Bytes 0 to k go
	// to the top of the register and the rest is kept: with word 0x83828180 and k = 1, the upper
	// half becomes 0x8180 and the lower half stays.
	uint64_t Lwl(uint64_t reg, uint32_t word, unsigned int k)
	{
		static const uint32_t keep[] = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0};
		return Sext32((static_cast<uint32_t>(reg) & keep[k]) | (word << (24 - 8 * k)));
	}

	// The counterpart for the low end: bytes k to 3 move down to the bottom of the register. The
	// result is sign-extended from bit 31 even when k is above 0 and that bit comes from the old
	// register value.
	uint64_t Lwr(uint64_t reg, uint32_t word, unsigned int k)
	{
		static const uint32_t keep[] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
		return Sext32((static_cast<uint32_t>(reg) & keep[k]) | (word >> (8 * k)));
	}

	uint64_t Ldl(uint64_t reg, uint64_t dword, unsigned int k)
	{
		// For k = 7 the mask shifts down to 0 and the whole register is replaced. Neither shift
		// count passes 56, so no special case is needed.
		uint64_t keep = 0x00FFFFFFFFFFFFFFULL >> (8 * k);
		return (reg & keep) | (dword << (56 - 8 * k));
	}

	uint64_t Ldr(uint64_t reg, uint64_t dword, unsigned int k)
	{
		// k = 0 needs its own case because shifting a 64-bit value by 64 is undefined in C++. For
		// k = 1 the mask keeps only the top byte.
		uint64_t keep = (k == 0) ? 0 : (~0ULL << (64 - 8 * k));
		return (reg & keep) | (dword >> (8 * k));
	}

	// Puts the top k + 1 bytes of the register into the lowest bytes of the aligned word. With
	// memory 0xEEEEEEEE, register 0x8B8A8988 and k = 1 the result is 0xEEEE8B8A.
	uint32_t Swl(uint32_t memory, uint32_t reg, unsigned int k)
	{
		uint32_t keep = (k == 3) ? 0 : (0xFFFFFF00U << (8 * k));
		return (memory & keep) | (reg >> (24 - 8 * k));
	}

	// Puts the low 4 - k bytes of the register into the upper bytes of the aligned word. The same
	// values with k = 1 give 0x8A8988EE.
	uint32_t Swr(uint32_t memory, uint32_t reg, unsigned int k)
	{
		uint32_t keep = (k == 0) ? 0 : (0x00FFFFFFU >> (24 - 8 * k));
		return (memory & keep) | (reg << (8 * k));
	}

	uint64_t Sdl(uint64_t memory, uint64_t reg, unsigned int k)
	{
		// For k = 1 the upper six bytes of memory stay and the top two bytes of the register go
		// below them.
		uint64_t keep = (k == 7) ? 0 : (0xFFFFFFFFFFFFFF00ULL << (8 * k));
		return (memory & keep) | (reg >> (56 - 8 * k));
	}

	uint64_t Sdr(uint64_t memory, uint64_t reg, unsigned int k)
	{
		// For k = 6 the lower six bytes of memory stay and the low two bytes of the register go
		// above them.
		uint64_t keep = (k == 0) ? 0 : (0x00FFFFFFFFFFFFFFULL >> (56 - 8 * k));
		return (memory & keep) | (reg << (8 * k));
	}

	uint64_t Gpr64(const MIPSCPUSTATE& state, unsigned int reg)
	{
		// Widening before the shift matters: shifting a 32-bit value by 32 is undefined.
		return (static_cast<uint64_t>(state.gpr[reg].w[1]) << 32) | state.gpr[reg].w[0];
	}

	// The copy allows unaligned offsets and uses the host's byte order, so the expected values
	// assume a little-endian host. The caller must keep offset plus the size of T within the
	// vector.
	template <typename T> T Read(const std::vector<uint8_t>& bytes, size_t offset)
	{
		T value = 0;
		memcpy(&value, bytes.data() + offset, sizeof(T));
		return value;
	}

	// Callers name T explicitly, because it sets how many bytes are written; a plain literal such
	// as 0x8584 would otherwise be stored as a four-byte int.
	template <typename T> void Write(std::vector<uint8_t>& bytes, size_t offset, T value)
	{
		memcpy(bytes.data() + offset, &value, sizeof(T));
	}
}

TEST(ProgramTest, LoadsAndStores)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_memory);
	const uint32_t sources[] = {g_memory_v0_source, g_memory_v1_source, g_memory_v2_source};
	const uint32_t targets[] = {g_memory_v0_target, g_memory_v1_target, g_memory_v2_target};
	for(int variant = 0; variant < 3; variant++)
	{
		auto machine = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		MIPSCPUSTATE expected = machine->cpu->state;
		std::vector<uint8_t> source(32);
		for(uint32_t i = 0; i < 32; i++)
		{
			// Bit 7 is set in each of the 32 bytes, so signed and unsigned loads give different
			// results at any width. It must match the data the program holds at its source
			// address.
			source[i] = static_cast<uint8_t>(0x80 + i);
		}
		auto word = [&](uint32_t offset) { return Read<uint32_t>(source, offset); };
		auto dword = [&](uint32_t offset) { return Read<uint64_t>(source, offset); };

		SetGpr64(expected, 20, sources[variant]);
		SetGpr64(expected, 19, targets[variant]);
		SetGpr64(expected, 2, 0xFFFFFFFFFFFFFF80);
		SetGpr64(expected, 3, 0x81);
		SetGpr64(expected, 4, 0xFFFFFFFFFFFF8382);
		SetGpr64(expected, 5, 0x8382);
		SetGpr64(expected, 6, 0xFFFFFFFF87868584);
		SetGpr64(expected, 7, 0x0000000087868584);
		SetGpr64(expected, 8, 0x8F8E8D8C8B8A8988);
		SetGpr64(expected, 9, 0xFFFFFFFFFFFFFF9F);
		// Unaligned results start here: words from offsets 1, 2 and 3, then doublewords from
		// offsets 1 and 7.
		SetGpr64(expected, 10, 0xFFFFFFFF84838281);
		SetGpr64(expected, 11, 0xFFFFFFFF85848382);
		SetGpr64(expected, 12, 0xFFFFFFFF86858483);
		SetGpr64(expected, 13, 0x8887868584838281);
		SetGpr64(expected, 14, 0x8E8D8C8B8A898887);
		for(unsigned int k = 0; k < 4; k++)
		{
			// The merge needs the register's old value, which is still the preset in the copy. $19
			// and $20 are skipped because they hold the target and source addresses.
			SetGpr64(expected, 15 + k, Lwl(Gpr64(expected, 15 + k), word(0), k));
			SetGpr64(expected, 21 + k, Lwr(Gpr64(expected, 21 + k), word(0), k));
		}
		// Doubleword merges are sampled at k = 1 and k = 6 instead of all eight offsets.
		SetGpr64(expected, 25, Ldl(Gpr64(expected, 25), dword(16), 1));
		SetGpr64(expected, 26, Ldr(Gpr64(expected, 26), dword(16), 1));
		SetGpr64(expected, 27, Ldl(Gpr64(expected, 27), dword(16), 6));
		SetGpr64(expected, 28, Ldr(Gpr64(expected, 28), dword(16), 6));
		ApplyFinish(expected, variants[variant]);

		// The 0xEE filler exposes stray writes and also supplies the old memory bytes that the
		// partial stores must keep.
		std::vector<uint8_t> target(96, 0xEE);
		uint64_t value8 = 0x8F8E8D8C8B8A8988;
		uint32_t value6 = 0x87868584;
		target[0] = 0x80;
		Write<uint16_t>(target, 2, 0x8584);
		// Offsets 5 and 11 are odd on purpose: these stores must work without alignment and leave
		// the gaps around them at 0xEE.
		Write<uint32_t>(target, 5, value6);
		Write<uint64_t>(target, 11, value8);
		Write<uint32_t>(target, 20, value6);
		for(unsigned int k = 0; k < 4; k++)
		{
			uint32_t wordOffset = 24 + 4 * k;
			// 0x8B8A8988 is the low word of value8. Each k gets a word of its own, at 24 to 39 for
			// the left stores and 40 to 55 for the right ones.
			Write<uint32_t>(target, wordOffset, Swl(Read<uint32_t>(target, wordOffset), 0x8B8A8988, k));
			wordOffset = 40 + 4 * k;
			Write<uint32_t>(target, wordOffset, Swr(Read<uint32_t>(target, wordOffset), 0x8B8A8988, k));
		}
		Write<uint64_t>(target, 56, Sdl(Read<uint64_t>(target, 56), value8, 1));
		Write<uint64_t>(target, 64, Sdr(Read<uint64_t>(target, 64), value8, 6));
		Write<uint64_t>(target, 80, value8);

		machine->Run();
		std::string name = "Memory variant " + std::to_string(variant);
		ExpectStatesEqual(expected, machine->cpu->state, name);
		std::vector<uint8_t> actualTarget(machine->ram.begin() + targets[variant],
		                                  machine->ram.begin() + targets[variant] + 96);
		EXPECT_EQ(target, actualTarget) << name;
	}
}

TEST(ProgramTest, BranchesAndDelaySlots)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_branches);
	// Links are absolute addresses, so each variant needs the labels of its own build.
	const uint32_t afterJal[] = {g_branches_v0_afterJal, g_branches_v1_afterJal, g_branches_v2_afterJal};
	const uint32_t afterJalr[] = {g_branches_v0_afterJalr, g_branches_v1_afterJalr, g_branches_v2_afterJalr};
	const uint32_t afterJalrSame[] = {g_branches_v0_afterJalrSame, g_branches_v1_afterJalrSame,
	                                  g_branches_v2_afterJalrSame};
	for(int variant = 0; variant < 3; variant++)
	{
		auto machine = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		MIPSCPUSTATE expected = machine->cpu->state;
		SetGpr64(expected, 2, 0);
		SetGpr64(expected, 3, 15);
		SetGpr64(expected, 4, 1);
		SetGpr64(expected, 5, 7);
		SetGpr64(expected, 8, 13);
		SetGpr64(expected, 9, 15);
		SetGpr64(expected, 12, 21);
		SetGpr64(expected, 13, 23);
		// The links are written to the low word only.
		expected.gpr[31].w[0] = afterJal[variant];
		SetGpr64(expected, 20, 22);
		SetGpr64(expected, 21, 25);
		expected.gpr[15].w[0] = afterJalr[variant];
		SetGpr64(expected, 22, 27);
		SetGpr64(expected, 16, afterJalrSame[variant]);
		SetGpr64(expected, 23, afterJalrSame[variant]);
		SetGpr64(expected, 17, 29);
		SetGpr64(expected, 24, 33);
		SetGpr64(expected, 26, 37);
		ApplyFinish(expected, variants[variant]);
		// $14 holds function2's address: read it back from where the link went.
		machine->Run();
		// This has to come after the run and before the comparison. $14 then matches by
		// construction, so its low word is checked separately for being nonzero.
		SetGpr64(expected, 14, Gpr64(machine->cpu->state, 14));
		EXPECT_NE(0u, machine->cpu->state.gpr[14].w[0]);
		ExpectStatesEqual(expected, machine->cpu->state, "Branches variant " + std::to_string(variant));
	}
}

TEST(ProgramTest, LongLoopRepeatsItsBlock)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_loop);
	const uint32_t loops[] = {g_loop_v0_loop, g_loop_v1_loop, g_loop_v2_loop};
	for(int variant = 0; variant < 3; variant++)
	{
		auto machine = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		MIPSCPUSTATE expected = machine->cpu->state;
		SetGpr64(expected, 2, 0);
		SetGpr64(expected, 3, 20000);
		ApplyFinish(expected, variants[variant]);
		// One call with room for everything: the loop block runs 10,000 times in a row.
		int left = machine->executor.Execute(1000000);
		ExpectStatesEqual(expected, machine->cpu->state, "Loop variant " + std::to_string(variant));
		CBasicBlock* block = machine->executor.FindBlockStartingAt(loops[variant]);
		ASSERT_NE(nullptr, block);
		// 10,000 passes of 4 instructions use 40,000 of the quota of 1,000,000.
		EXPECT_EQ(4u, block->GetInstructionCount());
		// The first pass is not a repeat, so 10,000 runs in a row count as 9,999.
		EXPECT_EQ(9999u, block->repeatCount);
		// Quota left over shows that the program's end stopped the call, not an exhausted quota.
		EXPECT_GT(left, 0);
	}

	// With a small quota each call runs whole blocks and stops once it is spent.
	auto machine = LoadProgram(variants[0], MIPS_REGSIZE_64, 0xDEAD0000);
	int calls = 0;
	// The limit on calls keeps a program that never raises its exception from hanging the test.
	while(machine->cpu->state.hasException == 0 && calls < 100000)
	{
		int left = machine->executor.Execute(1);
		CBasicBlock* block = machine->executor.FindBlockAt(machine->cpu->state.pc - 4);
		ASSERT_NE(nullptr, block);
		// A block runs to its end even when it is longer than the quota, so the remainder goes
		// below zero: 4 instructions with a quota of 1 leave -3.
		EXPECT_EQ(1 - static_cast<int>(block->GetInstructionCount()), left);
		calls++;
	}
	EXPECT_EQ(0u, machine->cpu->state.gpr[2].w[0]);
	EXPECT_EQ(20000u, machine->cpu->state.gpr[3].w[0]);
	// One block per call: 10,000 for the loop and two for the code outside it.
	EXPECT_EQ(10000u + 2, static_cast<unsigned int>(calls));
}

TEST(ProgramTest, ModuleCallTrapOnlyOnTheIop)
{
	{
		PROGRAM program = {g_traps_ee, sizeof(g_traps_ee) / 4, g_traps_ee_ADDRESS, g_traps_ee_done};
		CheckProgram(
		    program, MIPS_REGSIZE_64, 0xDEAD0000,
		    [](MIPSCPUSTATE& s)
		    {
			    SetGpr64(s, 2, 1);
			    SetGpr64(s, 3, 2);
			    // The link of a jump in the second word: its address, ADDRESS + 4, plus 8 to pass
			    // the delay slot.
			    s.gpr[31].w[0] = g_traps_ee_ADDRESS + 12;
		    },
		    "Traps EE");
	}
	{
		PROGRAM program = {g_traps_iop, sizeof(g_traps_iop) / 4, g_traps_iop_ADDRESS, g_traps_iop_done};
		// CheckProgram is not used here because this run ends at the trap instead of the program's
		// usual finish; the exception fields are therefore set by hand.
		auto machine = LoadProgram(program, MIPS_REGSIZE_32, 0xDEAD0000);
		MIPSCPUSTATE expected = machine->cpu->state;
		SetLow(expected, 2, 1);
		expected.gpr[31].w[0] = g_traps_iop_ADDRESS + 12;
		// EPC names the trapping instruction itself, while pc is expected at the return address
		// that the jump left in $31.
		expected.cop0[COP0_EPC] = g_traps_iop_trap;
		expected.hasException = 1;
		expected.pc = g_traps_iop_ADDRESS + 12;
		machine->executor.Execute(1000);
		ExpectStatesEqual(expected, machine->cpu->state, "Traps IOP");
	}
}

TEST(ProgramTest, WritesToRegisterZeroAreDropped)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_zero);
	const uint32_t values[] = {g_zero_v0_value, g_zero_v1_value, g_zero_v2_value};
	for(int variant = 0; variant < 3; variant++)
	{
		auto machine = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		MIPSCPUSTATE expected = machine->cpu->state;
		// $0 is not listed, so the comparison demands that it still holds its preset value after
		// the program has tried to write it.
		SetGpr64(expected, 2, 0x1234);
		SetGpr64(expected, 3, 1);
		SetGpr64(expected, 4, 0x1234);
		SetGpr64(expected, 5, 0);
		SetGpr64(expected, 6, values[variant]);
		SetGpr64(expected, 7, 1);
		// The three-operand multiply to r0 still sets LO and HI.
		expected.lo[0] = 0x014B5A90;
		// 0x014B5A90 is 0x1234 times 0x1234. It fits in 32 bits with bit 31 clear, so the other LO
		// word and both HI words are 0.
		expected.lo[1] = 0;
		expected.hi[0] = 0;
		expected.hi[1] = 0;
		ApplyFinish(expected, variants[variant]);
		machine->Run();
		ExpectStatesEqual(expected, machine->cpu->state, "ZeroRegister variant " + std::to_string(variant));
	}
}

TEST(ProgramTest, AssemblerWrittenLoopSums10To1)
{
	CGuestMachine machine(MIPS_REGSIZE_64);
	const uint32_t start = 0x2000;
	{
		// The assembler writes straight into guest RAM, so the program needs no separate loading
		// step.
		CMIPSAssembler assembler(reinterpret_cast<uint32_t*>(machine.ram.data() + start));
		auto loop = assembler.CreateLabel();
		assembler.ADDIU(2, 0, 10);
		assembler.ADDIU(3, 0, 0);
		assembler.MarkLabel(loop);
		assembler.ADDU(3, 3, 2);
		// ADDIU sign-extends its immediate, so 0xFFFF subtracts 1.
		assembler.ADDIU(2, 2, 0xFFFF);
		assembler.BNE(2, 0, loop);
		// Fills the delay slot of the branch; without it SYSCALL would sit there and be reached on
		// the first pass.
		assembler.NOP();
		assembler.SYSCALL();
		assembler.ResolveLabelReferences();
	}
	machine.cpu->state.pc = start;
	machine.Run();
	// The counter is added before it is lowered, so the sum runs from 10 down to 1 and gives 55.
	EXPECT_EQ(55u, machine.cpu->state.gpr[3].w[0]);
	EXPECT_EQ(0u, machine.cpu->state.gpr[2].w[0]);
	// SYSCALL is the seventh instruction, 6 * 4 = 24 bytes after the start.
	EXPECT_EQ(start + 24, machine.cpu->state.cop0[COP0_EPC]);
}

namespace
{
	// A global because the translator is set as a plain function address and has no object to keep
	// a count in; the test resets it for each variant.
	uint32_t g_translations = 0;

	// Same mapping as the default translator, but a function of its own, so
	// that loads and stores go through the translator call.
	uint32_t CountingTranslator(CMIPSCpu*, uint32_t, uint32_t address)
	{
		g_translations++;
		// Drops the top three address bits, so 0x80000120 and 0xA0000120 both map to 0x120.
		return address & 0x1FFFFFFF;
	}
}

TEST(ProgramTest, LoadsAndStoresThroughAnotherTranslator)
{
	// Run the memory program both ways and compare everything it touched.
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_memory);
	for(int variant = 0; variant < 3; variant++)
	{
		auto reference = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		reference->Run();
		auto translated = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		translated->cpu->addressTranslator = &CountingTranslator;
		g_translations = 0;
		translated->Run();
		// A lower bound, which proves that the accesses really went through this translator and
		// not around it.
		EXPECT_GE(g_translations, 45u);
		ExpectStatesEqual(reference->cpu->state, translated->cpu->state,
		                  "translator variant " + std::to_string(variant));
		// Compares the whole RAM, so a store that landed at a wrong address is found as well.
		EXPECT_EQ(reference->ram, translated->ram);
	}
}

TEST(ProgramTest, LoadsAtTheEdgesOfMemory)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_boundaries);
	for(int variant = 0; variant < 3; variant++)
	{
		auto machine = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
		for(uint32_t i = 0; i < 8; i++)
		{
			// The last eight bytes of RAM read 0xA0 to 0xA7, so a loaded value shows which
			// addresses it came from.
			machine->ram[CGuestMachine::RAM_SIZE - 8 + i] = static_cast<uint8_t>(0xA0 + i);
		}
		// The handler derives its answer from the address, which makes a wrong address visible in
		// the register. Key 1 keeps the region from replacing one stored under key 0.
		machine->cpu->memoryMap->InsertHandlerRegion(
		    CMemoryMap::MAP_READ, 0x10000000, 0x1000FFFF,
		    [](uint32_t address, uint32_t) { return address ^ 0x5A5A5A5A; }, 1);
		MIPSCPUSTATE expected = machine->cpu->state;
		SetGpr64(expected, 20, 0x1FFFC);
		SetGpr64(expected, 21, 0x10000000);
		SetGpr64(expected, 22, 0x00040000);
		SetGpr64(expected, 2, 0xFFFFFFFFA7A6A5A4);
		// Bytes past the end of the RAM block read as 0xCC.
		SetGpr64(expected, 3, 0xFFFFFFFFCCCCA7A6);
		SetGpr64(expected, 4, 0xA7);
		SetGpr64(expected, 5, 0xA7A6);
		SetGpr64(expected, 10, 0xFFFFFFFFFFFFFFA7);
		// 0x10000000 XOR 0x5A5A5A5A. Bit 31 is clear, so the high word is 0.
		SetGpr64(expected, 6, 0x4A5A5A5A);
		// The handler returns 32 bits and the halfword load keeps the low 16, here 0x5B58.
		SetGpr64(expected, 7, (0x10000102 ^ 0x5A5A5A5A) & 0xFFFF);
		SetGpr64(expected, 8, 0xFFFFFFFFCCCCCCCC);
		SetGpr64(expected, 9, 0xA7A6A5A4A3A2A1A0);
		uint32_t firstWord = 0;
		// Taken from the loaded RAM before the run, because the expected value is whatever lies at
		// address 0; it is then sign-extended like a word load.
		memcpy(&firstWord, machine->ram.data(), 4);
		SetGpr64(expected, 11, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(firstWord))));
		ApplyFinish(expected, variants[variant]);
		machine->Run();
		ExpectStatesEqual(expected, machine->cpu->state, "Boundaries variant " + std::to_string(variant));
	}
}

TEST(ProgramTest, StoresAtTheEdgesOfMemory)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_storeboundaries);
	// The same results are expected with and without a notify handler, so both ways of storing
	// must agree.
	for(bool watched : {false, true})
	{
		for(int variant = 0; variant < 3; variant++)
		{
			auto machine = LoadProgram(variants[variant], MIPS_REGSIZE_64, 0xDEAD0000);
			std::vector<std::pair<uint32_t, uint32_t>> handlerWrites;
			machine->cpu->memoryMap->InsertHandlerRegion(
			    CMemoryMap::MAP_WRITE, 0x10000000, 0x1000FFFF,
			    [&handlerWrites](uint32_t address, uint32_t value)
			    {
				    handlerWrites.emplace_back(address, value);
				    return 0u;
			    },
			    1);
			std::vector<uint32_t> notified;
			if(watched)
			{
				// A watched map takes every store through the proxy.
				machine->cpu->memoryMap->SetWriteNotifyHandler([&notified](uint32_t address)
				                                               { notified.push_back(address); });
			}
			testing::internal::CaptureStdout();
			machine->Run();
			std::string output = testing::internal::GetCapturedStdout();
			std::string name = std::string(watched ? "watched" : "plain") + " variant " + std::to_string(variant);

			std::vector<uint8_t> expectedTail(16, 0);
			const uint8_t value[] = {0x44, 0x33, 0x22, 0x11};
			const uint8_t pair[] = {0xCC, 0xBB, 0xAA, 0x99, 0x88, 0x77, 0x66, 0x55};
			memcpy(&expectedTail[12], value, 4);
			// The copies below overlap and must stay in this order. The word at offset 5 replaces
			// the byte at 7 and the low byte of the halfword at 8, leaving 0x44, 0x33, 0x22, 0x11,
			// 0x33 at offsets 5 to 9.
			memcpy(&expectedTail[8], value, 2);
			expectedTail[7] = 0x44;
			memcpy(&expectedTail[5], value, 4);
			// The word at 0x1FFFE only keeps the two bytes inside the RAM block.
			memcpy(&expectedTail[14], value, 2);
			std::vector<uint8_t> tail(machine->ram.end() - 16, machine->ram.end());
			EXPECT_EQ(expectedTail, tail) << name;
			// The eight bytes just before the tail hold the doubleword 0x5566778899AABBCC, lowest
			// byte first.
			std::vector<uint8_t> below(machine->ram.end() - 24, machine->ram.end() - 16);
			EXPECT_EQ(std::vector<uint8_t>(pair, pair + 8), below) << name;
			// The handler sees the value cut to the width of the store: the halfword passes
			// 0x3344, not the full register.
			EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x10000040, 0x11223344}, {0x10000042, 0x3344}}),
			          handlerWrites)
			    << name;
			// The program has no JR RA, so the partition also warns.
			const std::string unmapped = "MemoryMap: Wrote to unmapped memory (0x00040000, 0x11223344).\r\n";
			// Searches for the message instead of comparing the whole output, which also holds the
			// partition warning.
			EXPECT_NE(std::string::npos, output.find(unmapped)) << name << ": " << output;
			if(watched)
			{
				// Five stores into the tail, two words for the doubleword and two handler stores.
				// The unmapped store is not notified.
				EXPECT_EQ(9u, notified.size()) << name;
			}
		}
	}
}
