#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>
#include "GuestMachine.h"
#include "mips/MA_EE.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "g_eeunits_v0.h"
#include "g_eeunits_v1.h"
#include "g_eeunits_v2.h"
#include "g_mmiarith_v0.h"
#include "g_mmiarith_v1.h"
#include "g_mmiarith_v2.h"
#include "g_mmilanes_v0.h"
#include "g_mmilanes_v1.h"
#include "g_mmilanes_v2.h"

namespace
{
	struct DISASSEMBLYCASE
	{
		uint32_t word;
		const char* mnemonic;
		const char* operands;
	};

	// Worked out from the encodings: rs bits 21-25, rt 16-20, rd 11-15, sa
	// 6-10, function 0-5; MMI is primary opcode 0x1C, its groups MMI0
	// (function 0x08), MMI1 (0x28), MMI2 (0x09) and MMI3 (0x29) by sa.
	const DISASSEMBLYCASE g_cases[] = {
	    {0x78620010, "LQ", "V0, $0010(V1)"},
	    {0x7FBFFFF0, "SQ", "RA, $FFF0(SP)"},
	    {0x0000001D, "REEXCPT", ""},
	    {0x00851818, "MULT", "V1, A0, A1"},
	    {0x00851819, "MULTU", "V1, A0, A1"},
	    {0x0085001A, "DIV", "A0, A1"},
	    {0x04780000, "MTSAB", "V1, $0000"},
	    {0x0479FFFF, "MTSAH", "V1, $FFFF"},
	    {0x70432000, "MADD", "A0, V0, V1"},
	    {0x70A02004, "PLZCW", "A0, A1"},
	    {0x70001010, "MFHI1", "V0"},
	    {0x70400011, "MTHI1", "V0"},
	    {0x70001012, "MFLO1", "V0"},
	    {0x70400013, "MTLO1", "V0"},
	    {0x70432018, "MULT1", "A0, V0, V1"},
	    {0x70432019, "MULTU1", "A0, V0, V1"},
	    {0x7043001A, "DIV1", "V0, V1"},
	    {0x7043001B, "DIVU1", "V0, V1"},
	    {0x700310F4, "PSLLH", "V0, V1, 3"},
	    {0x700317F6, "PSRLH", "V0, V1, 31"},
	    {0x700310F7, "PSRAH", "V0, V1, 3"},
	    {0x700310FF, "PSRAW", "V0, V1, 3"},
	    // MMI0
	    {0x70641048, "PSUBW", "V0, V1, A0"},
	    {0x70641108, "PADDH", "V0, V1, A0"},
	    {0x70641188, "PCGTH", "V0, V1, A0"},
	    {0x706411C8, "PMAXH", "V0, V1, A0"},
	    {0x70641248, "PSUBB", "V0, V1, A0"},
	    {0x70641408, "PADDSW", "V0, V1, A0"},
	    {0x70641488, "PEXTLW", "V0, V1, A0"},
	    {0x70641588, "PEXTLH", "V0, V1, A0"},
	    {0x706415C8, "PPACH", "V0, V1, A0"},
	    {0x70641688, "PEXTLB", "V0, V1, A0"},
	    {0x706416C8, "PPACB", "V0, V1, A0"},
	    {0x70041788, "PEXT5", "V0, A0"},
	    // MMI1
	    {0x706410A8, "PCEQW", "V0, V1, A0"},
	    {0x706411E8, "PMINH", "V0, V1, A0"},
	    {0x70641428, "PADDUW", "V0, V1, A0"},
	    {0x706414A8, "PEXTUW", "V0, V1, A0"},
	    {0x706416A8, "PEXTUB", "V0, V1, A0"},
	    {0x706416E8, "QFSRV", "V0, V1, A0"},
	    // MMI2
	    {0x70641389, "PCPYLD", "V0, V1, A0"},
	    {0x70641489, "PAND", "V0, V1, A0"},
	    {0x706414C9, "PXOR", "V0, V1, A0"},
	    {0x700417C9, "PROT3W", "V0, A0"},
	    // MMI3
	    {0x706413A9, "PCPYUD", "V0, V1, A0"},
	    {0x706414A9, "POR", "V0, V1, A0"},
	    {0x706414E9, "PNOR", "V0, V1, A0"},
	    {0x700416E9, "PCPYH", "V0, A0"},
	    // The same sa in the other groups: each word is named by its own group.
	    {0x706416C9, "???", ""}, // MMI2 sa 0x1B
	    {0x706416E9, "PCPYH", "V0, A0"},
	    {0x70641409, "???", ""}, // MMI2 sa 0x10
	    {0x70641428, "PADDUW", "V0, V1, A0"},
	    // Encodings this set leaves out
	    {0x70430001, "???", ""}, // MADDU
	    {0x70430020, "???", ""}, // MADD1
	    {0x70001030, "???", ""}, // PMFHL
	    {0x70000031, "???", ""}, // PMTHL
	    {0x7003103C, "???", ""}, // PSLLW
	    {0x70641008, "???", ""}, // PADDW (MMI0 sa 0)
	    {0x00001028, "???", ""}, // MFSA
	    {0x00400029, "???", ""}, // MTSA
	    {0xCC400000, "PREF", ""},
	    // MIPS IV entries are still there
	    {0x27BDFFF0, "ADDIU", "SP, SP, $FFF0"},
	    {0x00000000, "NOP", ""},
	};

	std::string Mnemonic(const CMA_EE& set, CMIPSCpu* cpu, uint32_t word)
	{
		char text[256];
		memset(text, 'X', sizeof(text));
		set.FormatMnemonic(cpu, 0x1000, word, text, sizeof(text));
		return text;
	}

	std::string Operands(const CMA_EE& set, CMIPSCpu* cpu, uint32_t word)
	{
		char text[256];
		memset(text, 'X', sizeof(text));
		set.FormatOperands(cpu, 0x1000, word, text, sizeof(text));
		return text;
	}

	// Compiles the one word at address 0 without a code generator: only
	// words that emit nothing or fail get that far.
	void CompileWord(CMA_EE& set, uint32_t word)
	{
		CMIPSCpu cpu;
		uint32_t code[1] = {word};
		cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, sizeof(code) - 1,
		                                  reinterpret_cast<uint8_t*>(code), 0);
		set.CompileInstruction(0, nullptr, &cpu);
	}

	void SetQword(MIPSCPUSTATE& state, unsigned int reg, std::initializer_list<uint32_t> words)
	{
		unsigned int index = 0;
		for(uint32_t word : words)
		{
			state.gpr[reg].w[index++] = word;
		}
	}

	void SetPair(uint32_t (&pair)[2], uint64_t value)
	{
		pair[0] = static_cast<uint32_t>(value);
		pair[1] = static_cast<uint32_t>(value >> 32);
	}

	// Runs each variant on the EE's set and checks the whole register block
	// against the preset plus the listed changes.
	void CheckEeVariants(const PROGRAM (&variants)[3], const std::function<void(MIPSCPUSTATE&)>& changes,
	                     const std::string& name)
	{
		for(int variant = 0; variant < 3; variant++)
		{
			auto machine = LoadProgram(variants[variant], std::make_unique<CMA_EE>(), 0xDEAD0000);
			MIPSCPUSTATE expected = machine->cpu->state;
			changes(expected);
			ApplyFinish(expected, variants[variant]);
			machine->Run();
			ExpectStatesEqual(expected, machine->cpu->state, name + " variant " + std::to_string(variant));
		}
	}
}

TEST(MA_EETest, DisassemblyGoldenTable)
{
	CMIPSCpu cpu;
	CMA_EE set;
	for(const auto& c : g_cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		EXPECT_EQ(c.mnemonic, Mnemonic(set, &cpu, c.word));
		EXPECT_EQ(c.operands, Operands(set, &cpu, c.word));
		EXPECT_FALSE(set.IsBranch(&cpu, 0x1000, c.word));
		EXPECT_EQ(0U, set.GetBranchTarget(&cpu, 0x1000, c.word));
	}
	// The base's branches still answer.
	EXPECT_TRUE(set.IsBranch(&cpu, 0x1000, 0x1085FFFF));
	EXPECT_EQ(0x1000U, set.GetBranchTarget(&cpu, 0x1000, 0x1085FFFF));
}

TEST(MA_EETest, ReexcptCompilesToNothing)
{
	CMA_EE set;
	EXPECT_NO_THROW(CompileWord(set, 0x0000001D));
}

TEST(MA_EETest, EncodingsLeftOutAreIllegal)
{
	CMA_EE set;
	// MADDU, MADD1, MADDU1, PMFHL, PMTHL, PSLLW, PSRLW, PADDW (an MMI0 sa
	// without an entry), MFSA, MTSA, PREF, and an MMI function without one.
	const uint32_t words[] = {0x70430001, 0x70430020, 0x70430021, 0x70001030, 0x70000031, 0x7003103C,
	                          0x7003103E, 0x70641008, 0x00001028, 0x00400029, 0xCC400000, 0x70000005};
	for(uint32_t word : words)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word);
		try
		{
			CompileWord(set, word);
			ADD_FAILURE() << "nothing thrown";
		}
		catch(const std::runtime_error& error)
		{
			EXPECT_STREQ("Illegal instruction.", error.what());
		}
	}
}

// rs = {03020100, 07060504, 0B0A0908, 0F0E0D0C}, rt = {13121110, 17161514,
// 1B1A1918, 1F1E1D1C}, words lowest first: byte n of rs is n, of rt 0x10 + n.
TEST(MA_EETest, LaneAndCopyOrders)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_mmilanes);
	CheckEeVariants(
	    variants,
	    [](MIPSCPUSTATE& s)
	    {
		    const std::initializer_list<uint32_t> pcpyld = {0x13121110, 0x17161514, 0x03020100, 0x07060504};
		    const std::initializer_list<uint32_t> pcpyud = {0x0B0A0908, 0x0F0E0D0C, 0x1B1A1918, 0x1F1E1D1C};
		    const std::initializer_list<uint32_t> prot3w = {0x17161514, 0x1B1A1918, 0x13121110, 0x1F1E1D1C};
		    const std::initializer_list<uint32_t> pcpyh = {0x11101110, 0x11101110, 0x19181918, 0x19181918};
		    SetQword(s, 2, {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C});
		    SetQword(s, 3, {0x13121110, 0x17161514, 0x1B1A1918, 0x1F1E1D1C});
		    SetQword(s, 4, {0x13121110, 0x03020100, 0x17161514, 0x07060504}); // pextlw
		    SetQword(s, 5, pcpyud);
		    SetQword(s, 6, {0x15141110, 0x1D1C1918, 0x05040100, 0x0D0C0908}); // ppach
		    SetQword(s, 7, {0x01110010, 0x03130212, 0x05150414, 0x07170616}); // pextlb
		    SetQword(s, 8, prot3w);
		    SetQword(s, 9, pcpyh);
		    // mtsab $0, 3: SA = 24 bits, qfsrv takes rs:rt from byte 3 on.
		    s.sa = 24;
		    SetQword(s, 10, {0x16151413, 0x1A191817, 0x1E1D1C1B, 0x0201001F});
		    SetQword(s, 11, pcpyld);
		    SetQword(s, 12, pcpyld);                                           // rd = rs
		    SetQword(s, 13, pcpyld);                                           // rd = rt
		    SetQword(s, 14, pcpyud);                                           // rd = rs
		    SetQword(s, 15, pcpyud);                                           // rd = rt
		    SetQword(s, 16, prot3w);                                           // rd = rt
		    SetQword(s, 17, pcpyh);                                            // rd = rt
		    SetQword(s, 18, {0x01001110, 0x03021312, 0x05041514, 0x07061716}); // pextlh
		    SetQword(s, 19, {0x16141210, 0x1E1C1A18, 0x06040200, 0x0E0C0A08}); // ppacb
		    SetQword(s, 20, {0x1B1A1918, 0x0B0A0908, 0x1F1E1D1C, 0x0F0E0D0C}); // pextuw
		    SetQword(s, 21, {0x09190818, 0x0B1B0A1A, 0x0D1D0C1C, 0x0F1F0E1E}); // pextub
		    SetQword(s, 22, {0x10101010, 0x10101010, 0x10101010, 0x10101010}); // pxor
		    SetQword(s, 23, {0xECEDEEEF, 0xE8E9EAEB, 0xE4E5E6E7, 0xE0E1E2E3}); // pnor
		    SetQword(s, 24, {0xF0F0F0F0, 0xF0F0F0F0, 0xF0F0F0F0, 0xF0F0F0F0}); // psubb rs - rt
		    SetQword(s, 25, {0xEFEFEFF0, 0xEFEFEFF0, 0xEFEFEFF0, 0xEFEFEFF0}); // psubw rs - rt
		    SetQword(s, 26, {0x16141210, 0x1E1C1A18, 0x26242220, 0x2E2C2A28}); // paddh
		    SetQword(s, 27, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}); // pcgth rt > rs
		    SetQword(s, 28, {0, 0, 0, 0});                                     // pcgth rs > rt
	    },
	    "MmiLanes");
}

TEST(MA_EETest, SaturationShiftsAndBitCounts)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_mmiarith);
	CheckEeVariants(
	    variants,
	    [](MIPSCPUSTATE& s)
	    {
		    const std::initializer_list<uint32_t> pext5 = {0x80F8F8F8, 0x80000000, 0x000000F8, 0x00A898C0};
		    SetQword(s, 2, {0x7FFFFFFF, 0x80000000, 0x00000005, 0xFFFFFFF0});
		    SetQword(s, 3, {0x00000001, 0xFFFFFFFF, 0xFFFFFFF9, 0x00000020});
		    SetQword(s, 4, {0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0x00000010});  // paddsw
		    SetQword(s, 5, {0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF});  // padduw
		    SetQword(s, 6, {0xFFFF0000, 0x0000FFFF, 0xFFFFFFFF, 0x00000000});  // pcgth
		    SetQword(s, 7, {0x7FFF0001, 0xFFFF0000, 0x00000005, 0x00000020});  // pmaxh
		    SetQword(s, 8, {0x0000FFFF, 0x8000FFFF, 0xFFFFFFF9, 0xFFFFFFF0});  // pminh
		    SetQword(s, 9, {0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000});  // pceqw
		    SetQword(s, 10, {0xFFF0FFF0, 0x00000000, 0x00000050, 0xFFF0FF00}); // psllh 4
		    SetQword(s, 11, {0x07FF0FFF, 0x08000000, 0x00000000, 0x0FFF0FFF}); // psrlh 4
		    SetQword(s, 12, {0x07FFFFFF, 0xF8000000, 0x00000000, 0xFFFFFFFF}); // psrah 4
		    SetQword(s, 13, {0x07FFFFFF, 0xF8000000, 0x00000000, 0xFFFFFFFF}); // psraw 4
		    SetQword(s, 14, pext5);
		    SetQword(s, 15, pext5); // rd = rt
		    // plzcw writes the low two words only.
		    SetGpr64(s, 17, 0x4000000000000000);
		    SetGpr64(s, 16, 0x000000000000001F);
		    SetGpr64(s, 18, 0xFFFFFFFFC0000000);
		    SetGpr64(s, 19, 0x0000001F00000001);
		    SetQword(s, 20, {0x00000001, 0x80000000, 0x00000001, 0x00000020}); // pand
		    SetQword(s, 21, {0x7FFFFFFE, 0x7FFFFFFF, 0xFFFFFFFC, 0xFFFFFFD0}); // pxor
	    },
	    "MmiArith");
}

TEST(MA_EETest, MultiplyUnitsShiftAmountAndQuadwords)
{
	const PROGRAM variants[] = PROGRAM_VARIANTS(g_eeunits);
	for(int variant = 0; variant < 3; variant++)
	{
		auto machine = LoadProgram(variants[variant], std::make_unique<CMA_EE>(), 0xDEAD0000);
		for(uint32_t i = 0; i < 0x40; i++)
		{
			machine->ram[0x2000 + i] = static_cast<uint8_t>(0x40 + i);
		}
		MIPSCPUSTATE expected = machine->cpu->state;
		MIPSCPUSTATE& s = expected;
		SetGpr64(s, 2, 0xFFFFFFFFFFFFFFF0);
		SetGpr64(s, 3, 1);
		SetGpr64(s, 4, 4);
		SetGpr64(s, 5, 8);
		SetGpr64(s, 7, 0xFFFFFFFFFFFFFFFD);
		// madd $0: HI:LO = 0x1FFFFFFF0 + 32 = 0x200000010, nothing else;
		// madd $6: + (-24) = 0x1FFFFFFF8, and $6 = LO.
		SetPair(s.lo, 0xFFFFFFFFFFFFFFF8);
		SetPair(s.hi, 1);
		SetGpr64(s, 6, 0xFFFFFFFFFFFFFFF8);
		// The second unit: 4 * -3, 0xFFFFFFFD * 8 unsigned, -3 / 4.
		SetGpr64(s, 8, 0xFFFFFFFFFFFFFFF4);
		SetGpr64(s, 10, 0xFFFFFFFFFFFFFFFF);
		SetGpr64(s, 9, 0xFFFFFFFFFFFFFFE8);
		SetGpr64(s, 11, 7);
		SetGpr64(s, 12, 0);
		SetGpr64(s, 13, 0xFFFFFFFFFFFFFFFD);
		SetGpr64(s, 14, 0x123456789ABCDEF0);
		SetGpr64(s, 15, 0x123456789ABCDEF0);
		// divu1 left LO1 = 0x3FFFFFFF, HI1 = 1; then mtlo1 and mthi1.
		SetPair(s.lo1, 0x123456789ABCDEF0);
		SetPair(s.hi1, 8);
		// mtsah $16 (2), 5: ((2 ^ 5) & 7) << 4.
		SetGpr64(s, 16, 2);
		s.sa = 0x70;
		SetGpr64(s, 17, 0x2000);
		// lq at 0x2004 reads 0x2004-0x2013 as they are; sq stores them at
		// 0x2024; lq at 0x2020 reads four bytes before them and 12 of them.
		SetQword(s, 18, {0x47464544, 0x4B4A4948, 0x4F4E4D4C, 0x53525150});
		SetQword(s, 19, {0x63626160, 0x47464544, 0x4B4A4948, 0x4F4E4D4C});
		ApplyFinish(expected, variants[variant]);
		machine->Run();
		std::string name = "EeUnits variant " + std::to_string(variant);
		ExpectStatesEqual(expected, machine->cpu->state, name);

		std::vector<uint8_t> memory(0x40);
		for(uint32_t i = 0; i < 0x40; i++)
		{
			memory[i] = static_cast<uint8_t>(0x40 + i);
		}
		for(uint32_t i = 0; i < 16; i++)
		{
			memory[0x24 + i] = static_cast<uint8_t>(0x44 + i);
		}
		EXPECT_EQ(memory, std::vector<uint8_t>(machine->ram.begin() + 0x2000, machine->ram.begin() + 0x2040)) << name;
	}
}
