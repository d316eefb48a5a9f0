/*
 * Tests the code that the VuOps emitters generate, mostly one operation at a time. A test starts
 * from the preset state, sets its inputs and calls Run, which snapshots the state into expected
 * and then executes the emitted code. The test then edits expected with the changes the operation
 * should make and compares it with the real state, so an unwanted write to another register shows
 * up as well as a wrong result. Inputs must therefore be set before Run and expectations after it.
 */
#include <gtest/gtest.h>
#include <memory>
#include "VuTestSupport.h"
#include "ps2/vu/VuOps.h"

namespace
{
	// The mask runs from x in the highest bit to w in the lowest, so lane n is selected by 8 >> n.
	enum : uint32_t
	{
		DEST_X = 8,
		DEST_Y = 4,
		DEST_Z = 2,
		DEST_W = 1,
		DEST_XYZW = 15,
	};

	class VuOpsTest : public testing::Test
	{
	protected:
		VuOpsTest()
		    : cpu(std::make_unique<CMIPSCpu>())
		    , state(cpu->state)
		{
			PresetState(state);
		}

		// The preset plus the case's inputs: what the block must leave
		// alone but for the listed changes.
		void Run(const std::function<void(CCodeGen*)>& emit)
		{
			// Overwrites earlier edits to expected. In a test with several runs, each run starts
			// from the state the previous one left.
			expected = state;
			RunCode(*cpu, emit);
		}

		std::unique_ptr<CMIPSCpu> cpu;
		// Refers into the object cpu owns, so cpu has to be declared, and thus constructed, first.
		MIPSCPUSTATE& state;
		MIPSCPUSTATE expected = {};
	};

	// Inputs of the lane-wise table, all exact in single precision so that
	// every result is too.
	void SetLaneInputs(MIPSCPUSTATE& state)
	{
		// The lanes differ from each other, so an operation that reads the wrong lane gives a
		// wrong number. The broadcast operand ft.z is -1.25.
		SetVector(state.vf[2], 1.5f, -2.25f, 3.0f, 0.5f);
		SetVector(state.vf[3], 4.0f, 0.75f, -1.25f, 2.0f);
		SetVector(state.vuAcc, 10.0f, 20.0f, 30.0f, 40.0f);
		state.q = Bits(2.0f);
		state.i = Bits(-3.0f);
	}

	enum TARGET
	{
		TARGET_VF1,
		TARGET_ACC,
	};

	// Pairs an emitter with a host-side formula for one lane. The emitters use fixed registers:
	// VF2 as fs, VF3 as ft, and VF1 or the accumulator as the target.
	struct LANECASE
	{
		const char* name;
		TARGET target;
		std::function<void(CCodeGen*, uint32_t dest)> emit;
		// fs lane, ft lane, ft.z (the bc operand), ACC lane, Q, I
		std::function<float(float s, float t, float bc, float acc, float q, float i)> result;
	};

	// A lane index, not a dest mask, although DEST_Z has the same value.
	const uint32_t BC_Z = 2;

	// ADD is missing here because it writes flag words, which the test over this table expects to
	// stay unchanged; it has tests of its own below.
	const LANECASE g_laneCases[] = {
	    {"ADDbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::ADDbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s + bc; }},
	    {"ADDi", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::ADDi(g, d, 1, 2); },
	     [](float s, float, float, float, float, float i) { return s + i; }},
	    {"ADDq", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::ADDq(g, d, 1, 2); },
	     [](float s, float, float, float, float q, float) { return s + q; }},
	    {"SUB", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::SUB(g, d, 1, 2, 3); },
	     [](float s, float t, float, float, float, float) { return s - t; }},
	    {"SUBbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::SUBbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s - bc; }},
	    {"SUBi", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::SUBi(g, d, 1, 2); },
	     [](float s, float, float, float, float, float i) { return s - i; }},
	    {"MUL", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MUL(g, d, 1, 2, 3); },
	     [](float s, float t, float, float, float, float) { return s * t; }},
	    {"MULbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MULbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s * bc; }},
	    {"MULi", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MULi(g, d, 1, 2); },
	     [](float s, float, float, float, float, float i) { return s * i; }},
	    {"MULq", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MULq(g, d, 1, 2); },
	     [](float s, float, float, float, float q, float) { return s * q; }},
	    {"MAX", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MAX(g, d, 1, 2, 3); },
	     [](float s, float t, float, float, float, float) { return s > t ? s : t; }},
	    {"MAXbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MAXbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s > bc ? s : bc; }},
	    {"MINI", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MINI(g, d, 1, 2, 3); },
	     [](float s, float t, float, float, float, float) { return s < t ? s : t; }},
	    {"MINIbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MINIbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s < bc ? s : bc; }},
	    {"MINIi", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MINIi(g, d, 1, 2); },
	     [](float s, float, float, float, float, float i) { return s < i ? s : i; }},
	    {"MADD", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MADD(g, d, 1, 2, 3); },
	     [](float s, float t, float, float acc, float, float) { return acc + s * t; }},
	    {"MADDbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MADDbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float acc, float, float) { return acc + s * bc; }},
	    {"MADDq", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MADDq(g, d, 1, 2); },
	     [](float s, float, float, float acc, float q, float) { return acc + s * q; }},
	    {"MSUBbc", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MSUBbc(g, d, 1, 2, 3, BC_Z); },
	     [](float s, float, float bc, float acc, float, float) { return acc - s * bc; }},
	    {"MSUBi", TARGET_VF1, [](CCodeGen* g, uint32_t d) { VuOps::MSUBi(g, d, 1, 2); },
	     [](float s, float, float, float acc, float, float i) { return acc - s * i; }},
	    {"ADDA", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::ADDA(g, d, 2, 3); },
	     [](float s, float t, float, float, float, float) { return s + t; }},
	    {"ADDAbc", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::ADDAbc(g, d, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s + bc; }},
	    {"SUBAbc", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::SUBAbc(g, d, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s - bc; }},
	    {"MULA", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MULA(g, d, 2, 3); },
	     [](float s, float t, float, float, float, float) { return s * t; }},
	    {"MULAbc", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MULAbc(g, d, 2, 3, BC_Z); },
	     [](float s, float, float bc, float, float, float) { return s * bc; }},
	    {"MULAi", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MULAi(g, d, 2); },
	     [](float s, float, float, float, float, float i) { return s * i; }},
	    {"MADDA", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MADDA(g, d, 2, 3); },
	     [](float s, float t, float, float acc, float, float) { return acc + s * t; }},
	    {"MADDAbc", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MADDAbc(g, d, 2, 3, BC_Z); },
	     [](float s, float, float bc, float acc, float, float) { return acc + s * bc; }},
	    {"MADDAi", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MADDAi(g, d, 2); },
	     [](float s, float, float, float acc, float, float i) { return acc + s * i; }},
	    {"MSUBAbc", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MSUBAbc(g, d, 2, 3, BC_Z); },
	     [](float s, float, float bc, float acc, float, float) { return acc - s * bc; }},
	    {"MSUBAi", TARGET_ACC, [](CCodeGen* g, uint32_t d) { VuOps::MSUBAi(g, d, 2); },
	     [](float s, float, float, float acc, float, float i) { return acc - s * i; }},
	};
}

// Every lane-wise operation with three dest masks: only the selected lanes
// of the target change, the broadcast operand reaches every lane, and no
// flag word moves.
TEST_F(VuOpsTest, LaneWiseOperationsStoreTheDestLanesOnly)
{
	const uint32_t masks[] = {DEST_XYZW, DEST_X | DEST_Z, DEST_W};
	for(const auto& c : g_laneCases)
	{
		for(uint32_t dest : masks)
		{
			SCOPED_TRACE(testing::Message() << c.name << " dest " << dest);
			// The previous case has written VF1 or the accumulator, so each case and mask starts
			// again from the preset.
			PresetState(state);
			SetLaneInputs(state);
			// By the time the results are worked out the run has changed state, so the operands
			// are read from this copy. That matters for the accumulator, which can be both operand
			// and target.
			const MIPSCPUSTATE inputs = state;
			Run([&](CCodeGen* g) { c.emit(g, dest); });
			MIPSQWORD& target = (c.target == TARGET_VF1) ? expected.vf[1] : expected.vuAcc;
			for(unsigned int lane = 0; lane < 4; lane++)
			{
				// Lanes outside the mask keep their snapshot value in expected, which is how a
				// write to them is caught.
				if((dest & (8 >> lane)) == 0)
				{
					continue;
				}
				// For MADDbc, lane x is 10 + 1.5 * -1.25 = 8.125.
				target.w[lane] =
				    Bits(c.result(Float(inputs.vf[2].w[lane]), Float(inputs.vf[3].w[lane]), Float(inputs.vf[3].w[BC_Z]),
				                  Float(inputs.vuAcc.w[lane]), Float(inputs.q), Float(inputs.i)));
			}
			ExpectState(expected, state);
		}
	}
}

// ADD.xz VF1, VF2, VF3: x is 1 + (-1), z is -0.0 + -0.0; y and w keep
// their values and their flag words.
TEST_F(VuOpsTest, AddSetsTheFlagWordsOfTheDestLanes)
{
	SetVector(state.vf[2], 1.0f, 7.0f, -0.0f, 9.0f);
	SetVector(state.vf[3], -1.0f, 8.0f, -0.0f, 10.0f);
	Run([](CCodeGen* g) { VuOps::ADD(g, DEST_X | DEST_Z, 1, 2, 3); });
	expected.vf[1].w[0] = 0x00000000;
	expected.vf[1].w[2] = 0x80000000;
	expected.macZeroFlags[0] = 0xFFFFFFFF;
	expected.macSignFlags[0] = 0;
	// The sum in z is -0.0, bit pattern 0x80000000: it counts as negative and not as zero, while
	// the +0.0 in x sets the zero word to all ones.
	expected.macZeroFlags[2] = 0;
	expected.macSignFlags[2] = 0x80000000;
	ExpectState(expected, state);
}

// VF0 keeps (0, 0, 0, 1) while ADD still produces its flags.
TEST_F(VuOpsTest, AddIntoVf0SetsOnlyTheFlags)
{
	SetVector(state.vf[2], -2.0f, 1.0f, 5.0f, 0.0f);
	SetVector(state.vf[3], 1.0f, -1.0f, 5.0f, 0.0f);
	Run([](CCodeGen* g) { VuOps::ADD(g, DEST_XYZW, 0, 2, 3); });
	// The sums are -1, 0, 10 and 0. The sign word carries bit 31 alone, the zero word is all ones
	// or 0.
	const uint32_t sign[4] = {0x80000000, 0, 0, 0};
	const uint32_t zero[4] = {0, 0xFFFFFFFF, 0, 0xFFFFFFFF};
	for(unsigned int lane = 0; lane < 4; lane++)
	{
		expected.macSignFlags[lane] = sign[lane];
		expected.macZeroFlags[lane] = zero[lane];
	}
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, AnOperationIntoVf0StoresNothing)
{
	SetLaneInputs(state);
	// All seven operations share one snapshot. MR32 reads VF2 rather than its own destination, so
	// vuTemp is expected to stay unchanged too.
	Run(
	    [](CCodeGen* g)
	    {
		    VuOps::MUL(g, DEST_XYZW, 0, 2, 3);
		    VuOps::MADDbc(g, DEST_XYZW, 0, 2, 3, 1);
		    VuOps::FTOI4(g, DEST_XYZW, 0, 2);
		    VuOps::MOVE(g, DEST_XYZW, 0, 2);
		    VuOps::MR32(g, DEST_XYZW, 0, 2);
		    VuOps::RGET(g, DEST_XYZW, 0);
		    VuOps::OPMSUB(g, 0, 2, 3);
	    });
	// OPMSUB's z sign: ACC.z - fs.x * ft.y = 30 - 1.5 * 0.75 is not below 0.
	expected.macSignFlags[2] = 0;
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, OpmsubIntoVf0SetsTheSignOfZ)
{
	SetVector(state.vf[2], 4.0f, 1.0f, 1.0f, 1.0f);
	SetVector(state.vf[3], 1.0f, 2.0f, 1.0f, 1.0f);
	state.vuAcc.w[2] = Bits(7.5f); // 7.5 - 4 * 2 < 0
	Run([](CCodeGen* g) { VuOps::OPMSUB(g, 0, 2, 3); });
	// OPMSUB leaves an all-ones word for a negative z, where ADD leaves only bit 31.
	expected.macSignFlags[2] = 0xFFFFFFFF;
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, MulqDoublesEveryDestLane)
{
	SetVector(state.vf[5], 1.0f, -3.5f, 0.25f, 100.0f);
	state.q = Bits(2.0f);
	Run([](CCodeGen* g) { VuOps::MULq(g, DEST_XYZW, 4, 5); });
	SetVector(expected.vf[4], 2.0f, -7.0f, 0.5f, 200.0f);
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, MaddbcWUsesTheAccumulatorW)
{
	// The last argument, 1, broadcasts ft.y = 5 into the w lane. Taking ft.w instead would give
	// 0.5 + 3 * 0 = 0.5.
	SetVector(state.vf[2], 1.0f, 1.0f, 1.0f, 3.0f);
	SetVector(state.vf[3], 0.0f, 5.0f, 0.0f, 0.0f);
	state.vuAcc.w[3] = Bits(0.5f);
	Run([](CCodeGen* g) { VuOps::MADDbc(g, DEST_W, 1, 2, 3, 1); });
	expected.vf[1].w[3] = Bits(15.5f); // 0.5 + 3 * 5
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, DivisionResults)
{
	struct DIVCASE
	{
		uint32_t dividend;
		uint32_t divisor;
		uint32_t quotient;
	};
	// Division by zero yields the largest finite magnitude, never an infinity, and its sign is the
	// exclusive or of both operand signs.
	const DIVCASE cases[] = {
	    {Bits(1.0f), 0x80000000, 0xFF7FFFFF},  // by -0.0: the negative maximum
	    {Bits(1.0f), 0x00000000, 0x7F7FFFFF},  // by +0.0
	    {Bits(-3.0f), 0x00000000, 0xFF7FFFFF}, // sign of the dividend
	    {Bits(-3.0f), 0x80000000, 0x7F7FFFFF}, // both negative
	    {Bits(6.0f), Bits(-1.5f), Bits(-4.0f)},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.dividend << " / " << c.divisor);
		PresetState(state);
		state.vf[4].w[1] = c.dividend; // fs.y
		state.vf[7].w[3] = c.divisor;  // ft.w
		// Each source register is followed by its lane: VF4.y is divided by VF7.w. Apart from q,
		// nothing is expected to change.
		Run([](CCodeGen* g) { VuOps::DIV(g, 4, 1, 7, 3); });
		expected.q = c.quotient;
		ExpectState(expected, state);
	}
}

TEST_F(VuOpsTest, RsqrtAndSqrt)
{
	state.vf[4].w[2] = Bits(3.0f);
	state.vf[7].w[0] = Bits(4.0f);
	Run([](CCodeGen* g) { VuOps::RSQRT(g, 4, 2, 7, 0); });
	// The host's estimate: 3 / 2 within its 12 bits.
	EXPECT_NEAR(1.5f, Float(state.q), 1.5f / 2048);
	// The estimate's exact bits are not fixed by the test, so the measured value is accepted after
	// the range check and the rest of the state is still compared exactly.
	expected.q = state.q;
	ExpectState(expected, state);

	// The new snapshot already contains the estimate in q; the square root of VF7.x = 4 then has
	// to replace it with exactly 2.
	Run([](CCodeGen* g) { VuOps::SQRT(g, 7, 0); });
	expected.q = Bits(2.0f);
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, Conversions)
{
	struct CONVERSIONCASE
	{
		const char* name;
		void (*emit)(CCodeGen*, uint32_t, uint32_t, uint32_t);
		uint32_t input;
		uint32_t output;
	};
	// The number in a name is the count of fraction bits: FTOI4 gives 1.5 * 16 = 24, FTOI12 gives
	// -0.5 * 4096 = -2048, and ITOF15 gives 16384 / 32768 = 0.5. FTOI0 truncates toward zero, so
	// -1.7 becomes -1, and a value too big for a signed 32-bit integer becomes 0x80000000.
	const CONVERSIONCASE cases[] = {
	    {"FTOI4", &VuOps::FTOI4, Bits(1.5f), 24},
	    {"ITOF4", &VuOps::ITOF4, 24, Bits(1.5f)},
	    {"FTOI0", &VuOps::FTOI0, Bits(-1.7f), 0xFFFFFFFF},
	    {"FTOI12", &VuOps::FTOI12, Bits(-0.5f), static_cast<uint32_t>(-2048)},
	    {"ITOF0", &VuOps::ITOF0, static_cast<uint32_t>(-7), Bits(-7.0f)},
	    {"ITOF12", &VuOps::ITOF12, 6144, Bits(1.5f)},
	    {"ITOF15", &VuOps::ITOF15, 16384, Bits(0.5f)},
	    {"FTOI0 out of range", &VuOps::FTOI0, Bits(3e9f), 0x80000000},
	    {"ABS", &VuOps::ABS, Bits(-2.5f), Bits(2.5f)},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		PresetState(state);
		for(unsigned int lane = 0; lane < 4; lane++)
		{
			// With the input in all four lanes, a result appearing in x or z could only come from
			// ignoring the dest mask.
			state.vf[6].w[lane] = c.input;
		}
		// dest y and w
		Run([&](CCodeGen* g) { c.emit(g, DEST_Y | DEST_W, 9, 6); });
		expected.vf[9].w[1] = c.output;
		expected.vf[9].w[3] = c.output;
		ExpectState(expected, state);
	}
}

TEST_F(VuOpsTest, MoveCopiesWordsByDest)
{
	// The outer words are a NaN and negative infinity, the inner ones small integers. MOVE has to
	// copy bits without treating them as numbers.
	state.vf[6] = MIPSQWORD{{0x7FC00001, 2, 3, 0xFF800000}};
	Run([](CCodeGen* g) { VuOps::MOVE(g, DEST_X | DEST_W, 9, 6); });
	expected.vf[9].w[0] = 0x7FC00001; // a NaN's payload survives
	expected.vf[9].w[3] = 0xFF800000;
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, Mr32InPlaceRotatesTheOldValue)
{
	state.vf[5] = MIPSQWORD{{1, 2, 3, 4}};
	Run([](CCodeGen* g) { VuOps::MR32(g, DEST_XYZW, 5, 5); });
	// Each lane takes its right neighbour and w takes x. In place, x is overwritten by y before w
	// needs it, hence the copy of the old x in vuTemp.
	expected.vf[5] = MIPSQWORD{{2, 3, 4, 1}};
	expected.vuTemp = 1; // the saved x
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, Mr32IntoAnotherRegisterByDest)
{
	state.vf[5] = MIPSQWORD{{1, 2, 3, 4}};
	Run([](CCodeGen* g) { VuOps::MR32(g, DEST_Y | DEST_W, 8, 5); });
	// Here y takes the source's z and w its x. The source register survives, so no copy goes
	// through vuTemp.
	expected.vf[8].w[1] = 3;
	expected.vf[8].w[3] = 1;
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, ClipShiftsAndSetsTheComparisons)
{
	SetVector(state.vf[2], 2.0f, 0.0f, -3.0f, 0.0f);
	SetVector(state.vf[3], 0.0f, 0.0f, 0.0f, -1.0f); // W = |-1|
	// The old value moves up six bits to 0x3F0000C0. The new low bits are 0x21: x = 2 is above 1
	// (bit 0) and z = -3 is below -1 (bit 5).
	state.clip = 0x00FC0003;
	Run([](CCodeGen* g) { VuOps::CLIP(g, 2, 3); });
	// Not masked to 24 bits: the readers mask.
	expected.clip = (0x00FC0003 << 6) | 0x21;
	expected.vuTemp = Bits(1.0f); // W waits there
	ExpectState(expected, state);
}

TEST_F(VuOpsTest, ClipOfEveryBit)
{
	SetVector(state.vf[3], 0.0f, 0.0f, 0.0f, 2.0f);
	// Each axis has two bits, the lower for above +W and the higher for below -W. The comparison
	// is strict, so 2, -2, 2 against W = 2 sets nothing, while 2.5, -2.5, 2.5 sets 0x01, 0x08 and
	// 0x10, together 0x19.
	const struct
	{
		float x, y, z;
		uint32_t bits;
	} cases[] = {
	    {3, 0, 0, 0x01}, {-3, 0, 0, 0x02}, {0, 3, 0, 0x04}, {0, -3, 0, 0x08},
	    {0, 0, 3, 0x10}, {0, 0, -3, 0x20}, {2, -2, 2, 0},   {2.5f, -2.5f, 2.5f, 0x19},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
		// The 100 in fs.w must have no effect, since W comes from VF3.
		SetVector(state.vf[2], c.x, c.y, c.z, 100.0f);
		// Cleared so that the shift brings in no older bits and the result is just the six new
		// ones.
		state.clip = 0;
		Run([](CCodeGen* g) { VuOps::CLIP(g, 2, 3); });
		EXPECT_EQ(c.bits, state.clip);
	}
}

TEST_F(VuOpsTest, RandomRegister)
{
	// RINIT keeps the low 23 bits, 0x00400000. RGET puts the exponent of 1.0 over them, which
	// restores 1.5; any R read this way is a float from 1 up to but not including 2.
	state.vf[4].w[2] = 0x3FC00000; // 1.5
	Run(
	    [](CCodeGen* g)
	    {
		    VuOps::RINIT(g, 4, 2);
		    VuOps::RGET(g, DEST_X | DEST_Y, 10);
	    });
	expected.r = 0x00400000;
	expected.vf[10].w[0] = 0x3FC00000;
	expected.vf[10].w[1] = 0x3FC00000;
	ExpectState(expected, state);

	state.vf[4].w[0] = 0xFF000001;
	Run([](CCodeGen* g) { VuOps::RXOR(g, 4, 0); });
	// The mask drops the top bits of the operand, leaving 0x00400001.
	expected.r = (0x00400000 ^ 0xFF000001) & 0x7FFFFF;
	ExpectState(expected, state);

	Run([](CCodeGen* g) { VuOps::RNEXT(g, DEST_W, 11); });
	// R is advanced first and the new value is what lands in the register. Low 23 bits only:
	// 0x400001 ^ 0x2DBEEF = 0x6DBEEE, plus 0x2DBEEF is 0x9B7DDD, masked to 0x1B7DDD.
	uint32_t next = ((expected.r ^ 0xDEADBEEF) + 0xDEADBEEF) & 0x7FFFFF;
	expected.r = next;
	expected.vf[11].w[3] = next | 0x3F800000;
	ExpectState(expected, state);
}

// OPMULA VF1, VF2 then OPMSUB VF3, VF2, VF1: VF3.xyz = VF1 x VF2.
TEST_F(VuOpsTest, OpmulaAndOpmsubMakeTheCrossProduct)
{
	SetVector(state.vf[1], 1.0f, 2.0f, 3.0f, 4.0f);
	SetVector(state.vf[2], 5.0f, 6.0f, 7.0f, 8.0f);
	// The order matters: OPMSUB subtracts from the accumulator that OPMULA has just filled. Its
	// sources are swapped, so x is 14 - VF2.y * VF1.z = 14 - 6 * 3 = -4.
	Run(
	    [](CCodeGen* g)
	    {
		    VuOps::OPMULA(g, 1, 2);
		    VuOps::OPMSUB(g, 3, 2, 1);
	    });
	// ACC = (2*7, 3*5, 1*6), w kept
	expected.vuAcc.w[0] = Bits(14.0f);
	expected.vuAcc.w[1] = Bits(15.0f);
	expected.vuAcc.w[2] = Bits(6.0f);
	// (1,2,3) x (5,6,7) = (-4, 8, -4)
	expected.vf[3].w[0] = Bits(-4.0f);
	expected.vf[3].w[1] = Bits(8.0f);
	expected.vf[3].w[2] = Bits(-4.0f);
	// The w lanes of VF3 and of the accumulator are still compared with their values from before
	// the run.
	ExpectState(expected, state);
}
