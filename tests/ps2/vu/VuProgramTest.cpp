#include <gtest/gtest.h>
#include <cmath>
#include "VuMachine.h"
#include "ps2/vu/VuMemory.h"

using namespace VuCode;

namespace
{
	class VuProgramTest : public testing::Test
	{
	protected:
		// The preset plus the program's inputs, before it runs.
		void Run(uint32_t start)
		{
			expected = machine.cpu->state;
			machine.Run(start);
		}

		// What every program that ends with its E bit leaves.
		void ExpectEnded(uint32_t pc)
		{
			expected.pc = pc;
			expected.hasException = 1;
			expected.delayedJumpAddr = 1;
		}

		MIPSCPUSTATE& State()
		{
			return machine.cpu->state;
		}

		// The E bit and its delay pair at the address.
		std::vector<std::pair<uint32_t, uint32_t>> End() const
		{
			return {{LOWER_NOP, E_BIT | UPPER_NOP}, {LOWER_NOP, UPPER_NOP}};
		}

		std::vector<std::pair<uint32_t, uint32_t>> With(std::vector<std::pair<uint32_t, uint32_t>> pairs) const
		{
			for(const auto& pair : End())
			{
				pairs.push_back(pair);
			}
			return pairs;
		}

		CVuMachine machine;
		MIPSCPUSTATE expected = {};
	};
}

// IADDIU VI1, VI0, 5 / NOP; NOP / NOP with E; IADDIU VI2, VI0, 7 / NOP.
TEST_F(VuProgramTest, TheEBitEndsAfterTheFollowingPair)
{
	machine.Write(0, {{0x10010005, 0x000002FF}, {0x8000033C, 0x400002FF}, {0x10020007, 0x000002FF}});
	Run(0);
	ExpectEnded(0x18);
	expected.vi[1] = 5;
	expected.vi[2] = 7;
	ExpectState(expected, State());
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x14}}), machine.Blocks());
}

TEST_F(VuProgramTest, TheIBitLoadsIAfterTheUpperOperation)
{
	machine.Write(0, With({{0x40000000, 0x81E01062}})); // ADDi VF1, VF2, I with I = 2.0 after
	SetVector(State().vf[2], 1, 2, 3, 4);
	State().i = Bits(1.0f);
	Run(0);
	ExpectEnded(0x18);
	SetVector(expected.vf[1], 2, 3, 4, 5);
	expected.i = Bits(2.0f);
	ExpectState(expected, State());
}

// SQ VF1, 0(VI0) with ADD VF1, VF1, VF3: the store takes the old VF1.
TEST_F(VuProgramTest, TheLowerWordReadsTheVfOfBeforeThePair)
{
	machine.Write(0, With({{0x03E00800, 0x01E30868}}));
	SetVector(State().vf[1], 1, 2, 3, 4);
	SetVector(State().vf[3], 10, 20, 30, 40);
	Run(0);
	ExpectEnded(0x18);
	SetVector(expected.vf[1], 11, 22, 33, 44);
	// ADD's flag words: no sum is negative or zero.
	for(unsigned int lane = 0; lane < 4; lane++)
	{
		expected.macSignFlags[lane] = 0;
		expected.macZeroFlags[lane] = 0;
	}
	// The hazard copies: the old and the new value.
	SetVector(expected.vuHazardSaved, 1, 2, 3, 4);
	SetVector(expected.vuHazardResult, 11, 22, 33, 44);
	ExpectState(expected, State());
	for(unsigned int component = 0; component < 4; component++)
	{
		EXPECT_EQ(Bits(static_cast<float>(component + 1)), machine.DataWord(4 * component));
	}
}

// MUL VF3, VF1, VF2 with MOVE VF3, VF4: the lower only writes VF3, so its
// value is the one that stays.
TEST_F(VuProgramTest, ALowerWordWritingTheUpperDestinationWins)
{
	machine.Write(0, With({{LowerVx(0x0C, 0, 0xF, 3, 4), Upper(0x2A, 0xF, 2, 1, 3)}}));
	SetVector(State().vf[1], 1, 2, 3, 4);
	SetVector(State().vf[2], 2, 2, 2, 2);
	SetVector(State().vf[4], 7, 8, 9, 10);
	Run(0);
	ExpectEnded(0x18);
	SetVector(expected.vf[3], 7, 8, 9, 10);
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, BalLinksTheReturnPair)
{
	// BAL VI15 at 0x100 to 0x118; the pair at 0x110 is skipped.
	machine.Write(0x100, With({{Lower(0x21, 0, 15, 0, Offset(0x100, 0x118)), UPPER_NOP},
	                           {LOWER_NOP, UPPER_NOP},
	                           {Lower(0x08, 0, 3, 0, 1), UPPER_NOP}}));
	machine.Write(0x118, End());
	Run(0x100);
	ExpectEnded(0x128);
	expected.vi[15] = 0x22;
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, BranchesCompareSixteenBits)
{
	struct BRANCHCASE
	{
		const char* name;
		uint32_t operation;
		uint32_t is;
		uint32_t it;
		bool taken;
	};
	const BRANCHCASE cases[] = {
	    {"IBNE 0x10001, 1", 0x29, 0x10001, 1, false},
	    {"IBEQ 0x10001, 1", 0x28, 0x10001, 1, true},
	    {"IBNE 2, 1", 0x29, 2, 1, true},
	    {"IBLTZ 0x8000", 0x2C, 0x8000, 0, true},
	    {"IBLTZ 0x10000", 0x2C, 0x10000, 0, false},
	    {"IBGEZ 0x7FFF", 0x2F, 0x7FFF, 0, true},
	    {"IBGEZ 0x18000", 0x2F, 0x18000, 0, false},
	    {"IBGTZ 1", 0x2D, 1, 0, true},
	    {"IBGTZ 0x10000", 0x2D, 0x10000, 0, false},
	    {"IBGTZ 0xFFFF", 0x2D, 0xFFFF, 0, false},
	    {"IBLEZ 0", 0x2E, 0, 0, true},
	    {"IBLEZ 0x8001", 0x2E, 0x8001, 0, true},
	    {"IBLEZ 5", 0x2E, 5, 0, false},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		PresetState(State());
		machine.executor.Clear();
		// The branch on VI1, VI2 to 0x20 skips the marker at 0x10.
		machine.Write(0, With({{Lower(c.operation, 0, 2, 1, Offset(0, 0x20)), UPPER_NOP},
		                       {LOWER_NOP, UPPER_NOP},
		                       {Lower(0x08, 0, 3, 0, 1), UPPER_NOP},
		                       {LOWER_NOP, UPPER_NOP}}));
		machine.Write(0x20, End());
		State().vi[1] = c.is;
		State().vi[2] = c.it;
		Run(0);
		ExpectEnded(0x30);
		if(!c.taken)
		{
			expected.vi[3] = 1; // the marker ran
		}
		ExpectState(expected, State());
	}
}

// JR to VI1 = 0x801: 0x4008 wraps to 0x0008.
TEST_F(VuProgramTest, JumpTargetsWrapInsideMicroMemory)
{
	machine.Write(0x100, {{Lower(0x24, 0, 0, 1, 0), UPPER_NOP}, {LOWER_NOP, UPPER_NOP}});
	machine.Write(0x08, End());
	State().vi[1] = 0x801;
	Run(0x100);
	ExpectEnded(0x18);
	ExpectState(expected, State());
}

// JALR VI15, VI15: the target is read after the link is written.
TEST_F(VuProgramTest, JalrReadsItsTargetAfterTheLink)
{
	machine.Write(0x40, {{Lower(0x25, 0, 15, 15, 0), UPPER_NOP}, {LOWER_NOP, UPPER_NOP}});
	machine.Write(0x50, End());
	State().vi[15] = 0x100;
	Run(0x40);
	ExpectEnded(0x60);
	expected.vi[15] = 0x0A; // (0x40 + 16) / 8, then the jump to 0x0A * 8
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, IswStoresOneComponent)
{
	// ISW.xyzw VI5, 1(VI6): w only, at ((2 + 1) * 16) + 12.
	machine.Write(0, With({{Lower(0x05, 0xF, 5, 6, 1), UPPER_NOP}}));
	State().vi[5] = 0x12345;
	State().vi[6] = 2;
	std::vector<uint8_t> data = machine.data;
	Run(0);
	uint32_t stored = 0x2345;
	memcpy(data.data() + 0x3C, &stored, 4);
	EXPECT_EQ(data, machine.data);
	ExpectEnded(0x18);
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, IntegerLoadsPickTheirComponent)
{
	// ILW.y VI1, 2(VI2) and ILWR.z VI3, (VI2) with VI2 = 1
	machine.Write(0, With({{Lower(0x04, 0x4, 1, 2, 2), UPPER_NOP}, {LowerVx(0x0F, 2, 0x2, 3, 2), UPPER_NOP}}));
	for(uint32_t word = 0; word < 16; word++)
	{
		uint32_t value = 0xA0000000 + word;
		memcpy(machine.data.data() + 0x10 + 4 * word, &value, 4);
	}
	State().vi[2] = 1;
	Run(0);
	ExpectEnded(0x20);
	expected.vi[1] = 0xA0000009; // (1 + 2) * 16 + 4
	expected.vi[3] = 0xA0000002; // 1 * 16 + 8
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, QuadAddressesWrap)
{
	// LQ.xyzw VF1, 1(VI2) with VI2 = 0x3FF: address 0.
	machine.Write(0x100, With({{Lower(0x00, 0xF, 1, 2, 1), UPPER_NOP}}));
	for(uint32_t word = 0; word < 4; word++)
	{
		uint32_t value = 0xB0000000 + word;
		memcpy(machine.data.data() + 4 * word, &value, 4);
	}
	State().vi[2] = 0x3FF;
	Run(0x100);
	ExpectEnded(0x118);
	expected.vf[1] = MIPSQWORD{{0xB0000000, 0xB0000001, 0xB0000002, 0xB0000003}};
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, IncrementingLoadsAndStores)
{
	// LQI.xz VF1, (VI2++); SQI.yw VF3, (VI4++)
	machine.Write(0, With({{LowerVx(0x0D, 0, 0xA, 1, 2), UPPER_NOP}, {LowerVx(0x0D, 1, 0x5, 4, 3), UPPER_NOP}}));
	for(uint32_t word = 0; word < 4; word++)
	{
		uint32_t value = 0xC0000000 + word;
		memcpy(machine.data.data() + 0x50 + 4 * word, &value, 4);
	}
	State().vi[2] = 5;
	State().vi[4] = 0x3FF;
	State().vf[3] = MIPSQWORD{{1, 2, 3, 4}};
	std::vector<uint8_t> data = machine.data;
	Run(0);
	ExpectEnded(0x20);
	expected.vf[1].w[0] = 0xC0000000;
	expected.vf[1].w[2] = 0xC0000002;
	expected.vi[2] = 6;
	expected.vi[4] = 0x400;
	ExpectState(expected, State());
	uint32_t y = 2, w = 4;
	memcpy(data.data() + 0x3FF4, &y, 4);
	memcpy(data.data() + 0x3FFC, &w, 4);
	EXPECT_EQ(data, machine.data);
}

// VF0 stays (0, 0, 0, 1) and VI0 stays 0, LQI's increment included.
TEST_F(VuProgramTest, WritesToVf0AndVi0AreDropped)
{
	machine.Write(0, With({{Lower(0x08, 0, 0, 0, 5), UPPER_NOP},        // IADDIU VI0, VI0, 5
	                       {Lower(0x00, 0xF, 0, 0, 1), UPPER_NOP},      // LQ VF0, 1(VI0)
	                       {LowerVx(0x0D, 0, 0xF, 0, 0), UPPER_NOP},    // LQI VF0, (VI0++)
	                       {LowerOp(0x30, 1, 1, 0), UPPER_NOP},         // IADD VI0, VI1, VI1
	                       {LowerVx(0x0F, 1, 0xF, 0, 1), UPPER_NOP}})); // MFIR VF0, VI1
	for(uint32_t word = 0; word < 8; word++)
	{
		uint32_t value = 0xD0000000 + word;
		memcpy(machine.data.data() + 4 * word, &value, 4);
	}
	State().vi[1] = 3;
	Run(0);
	ExpectEnded(0x38);
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, EsinApproximatesTheSine)
{
	machine.Write(0, With({{LowerVx(0x1F, 0, 0x1, 0, 4), UPPER_NOP}})); // ESIN P, VF4y
	State().vf[4].w[1] = Bits(0.5f);
	Run(0);
	EXPECT_NEAR(0.479426, Float(State().p), 1e-6);
	ExpectEnded(0x18);
	expected.p = State().p;
	expected.vuTemp = Bits(0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f); // x^9 waits there
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, SpecialUnitResults)
{
	// ERLENG P, VF4 then MFP VF5, P; ERCPR P, VF4w
	machine.Write(0, With({{LowerVx(0x1C, 3, 0, 0, 4), UPPER_NOP},
	                       {LowerVx(0x19, 0, 0x9, 5, 0), UPPER_NOP},
	                       {LowerVx(0x1E, 2, 0x3, 0, 4), UPPER_NOP}}));
	SetVector(State().vf[4], 1.0f, 2.0f, 2.0f, 4.0f);
	Run(0);
	ExpectEnded(0x28);
	// 1 / sqrt(9) and 1 / 4, within the estimates' 12 bits
	EXPECT_NEAR(1.0 / 3, Float(State().vf[5].w[0]), 1.0 / 3 / 2048);
	EXPECT_NEAR(0.25, Float(State().p), 0.25 / 2048);
	expected.vf[5].w[0] = State().vf[5].w[0];
	expected.vf[5].w[3] = State().vf[5].w[0];
	expected.p = State().p;
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, IoRegisters)
{
	// XTOP VI1; XITOP VI2; XGKICK VI3
	machine.Write(0, With({{LowerVx(0x1A, 0, 0, 1, 0), UPPER_NOP},
	                       {LowerVx(0x1A, 1, 0, 2, 0), UPPER_NOP},
	                       {LowerVx(0x1B, 0, 0, 0, 3), UPPER_NOP}}));
	State().vi[3] = 0x2A;
	Run(0);
	ExpectEnded(0x28);
	expected.vi[1] = 0x1234;
	expected.vi[2] = 0x56;
	ExpectState(expected, State());
	ASSERT_EQ(1U, machine.writes.size());
	EXPECT_EQ(0x8410U, machine.writes[0].address);
	EXPECT_EQ(0x2AU, machine.writes[0].value);
}

TEST_F(VuProgramTest, ClipFlagInstructions)
{
	// FCSET 0xFFFFC0; FCOR VI1, 0x00003F -> 1; FCGET VI2; FCAND VI1, 0x000001 -> 0
	machine.Write(0, With({{0x22FFFFC0, UPPER_NOP},
	                       {0x2600003F, UPPER_NOP},
	                       {Lower(0x1C, 0, 2, 0, 0), UPPER_NOP},
	                       {0x24000001, UPPER_NOP}}));
	Run(0);
	ExpectEnded(0x30);
	expected.clip = 0xFFFFC0;
	expected.vi[1] = 0;
	expected.vi[2] = 0xFC0;
	ExpectState(expected, State());
}

TEST_F(VuProgramTest, IntegerArithmetic)
{
	machine.Write(0, With({{LowerOp(0x30, 2, 1, 3), UPPER_NOP},          // IADD VI3, VI1, VI2
	                       {LowerOp(0x31, 2, 1, 4), UPPER_NOP},          // ISUB VI4, VI1, VI2
	                       {LowerOp(0x34, 2, 1, 5), UPPER_NOP},          // IAND VI5, VI1, VI2
	                       {LowerOp(0x35, 2, 1, 6), UPPER_NOP},          // IOR VI6, VI1, VI2
	                       {LowerOp(0x32, 7, 1, 0x1E), UPPER_NOP},       // IADDI VI7, VI1, -2
	                       {Lower(0x09, 0x1, 8, 1, 3), UPPER_NOP},       // ISUBIU VI8, VI1, 0x803
	                       {LowerVx(0x0F, 0, 0x2, 9, 10), UPPER_NOP}})); // MTIR VI9, VF10z
	State().vi[1] = 0x0F0F;
	State().vi[2] = 0x00FF;
	State().vf[10].w[2] = 0x89ABCDEF;
	Run(0);
	ExpectEnded(0x48);
	expected.vi[3] = 0x100E;
	expected.vi[4] = 0x0E10;
	expected.vi[5] = 0x000F;
	expected.vi[6] = 0x0FFF;
	expected.vi[7] = 0x0F0D;
	expected.vi[8] = 0x0F0F - 0x803;
	expected.vi[9] = 0x89ABCDEF;
	ExpectState(expected, State());
}

// ADD VF0, VF1, VF2 with SQ VF0, 0(VI0): VF0 is never written, so the pair
// needs no hazard copies; the store takes (0, 0, 0, 1) and ADD its flags.
TEST_F(VuProgramTest, AnUpperAimedAtVf0MakesNoHazard)
{
	machine.Write(0, With({{0x03E00000, Upper(0x28, 0xF, 2, 1, 0)}}));
	SetVector(State().vf[1], 1, -2, 3, 0);
	SetVector(State().vf[2], 1, 1, -3, 0);
	Run(0);
	ExpectEnded(0x18);
	const uint32_t sign[4] = {0, 0x80000000, 0, 0};
	const uint32_t zero[4] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
	for(unsigned int lane = 0; lane < 4; lane++)
	{
		expected.macSignFlags[lane] = sign[lane];
		expected.macZeroFlags[lane] = zero[lane];
	}
	ExpectState(expected, State());
	EXPECT_EQ(0U, machine.DataWord(0));
	EXPECT_EQ(0U, machine.DataWord(8));
	EXPECT_EQ(Bits(1.0f), machine.DataWord(12));
}

TEST(VuMemoryTest, QuadsOutsideMemoryRegions)
{
	CVuMachine machine;
	MIPSCPUSTATE& state = machine.cpu->state;
	state.vf[3] = MIPSQWORD{{1, 2, 3, 4}};
	// A handler region (the I/O registers) and no region at all.
	for(uint32_t address : {0x8400U, 0x5000U})
	{
		SCOPED_TRACE(address);
		state.vf[4] = MIPSQWORD{{5, 6, 7, 8}};
		VuMemory_LoadQuad(address, machine.cpu.get(), 4, 0x8);
		for(uint32_t word : state.vf[4].w)
		{
			EXPECT_EQ(0xCCCCCCCCU, word);
		}
		VuMemory_StoreQuad(address, machine.cpu.get(), 3, 0xF);
	}
	EXPECT_TRUE(machine.writes.empty());
	// Inside data memory the mask picks the components.
	machine.data[0x104] = 0x99;
	VuMemory_LoadQuad(0x100, machine.cpu.get(), 4, 0x4);
	EXPECT_EQ(0x99U, state.vf[4].w[1]);
	EXPECT_EQ(0xCCCCCCCCU, state.vf[4].w[0]); // kept from the load before
	VuMemory_StoreQuad(0x200, machine.cpu.get(), 3, 0x9);
	EXPECT_EQ(1U, machine.DataWord(0x200));
	EXPECT_EQ(0U, machine.DataWord(0x204));
	EXPECT_EQ(0U, machine.DataWord(0x208));
	EXPECT_EQ(4U, machine.DataWord(0x20C));
	// VF0 is never loaded.
	VuMemory_LoadQuad(0x8400, machine.cpu.get(), 0, 0xF);
	EXPECT_EQ(Bits(1.0f), state.vf[0].w[3]);
}
