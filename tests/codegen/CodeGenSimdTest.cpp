/*
 * Runs the generator's 128-bit operations on vectors of four 32-bit words and compares the results
 * bit by bit, float lanes included. The helpers write the inputs into a TestContext, push them as
 * context or register operands, emit the operation, store the result at 0x80 and run the block.
 * They also check that the shadow stack is empty and the XMM registers are free after the store.
 * Table-driven tests repeat a case for the operand placements it allows, and the later ones cover
 * the 256-bit shift, expansion of one word, partial stores and refused operands.
 */
#include <gtest/gtest.h>
#include <array>
#include <limits>
#include "CodeGenTestUtils.h"

namespace
{
	typedef std::function<void(CCodeGen&)> Operation;
	typedef std::array<uint32_t, 4> Vector;

	// Holds the zero vector used by PushVector. It has to stay clear of the inputs from 0x10 up
	// and the result at 0x80, and it is a multiple of 16 like the other vector offsets.
	const uint32_t ZERO_OFFSET = 0x300;

	// Lane 0 goes to the lowest address, which is also the low end of an XMM register once the
	// vector is loaded.
	void SetVector(TestContext& context, uint32_t offset, const Vector& value)
	{
		for(uint32_t i = 0; i < 4; i++)
		{
			context.At(offset + 4 * i) = value[i];
		}
	}

	Vector GetVector(TestContext& context, uint32_t offset)
	{
		return {context.At(offset), context.At(offset + 4), context.At(offset + 8), context.At(offset + 12)};
	}

	Vector Floats(float a, float b, float c, float d)
	{
		return {FloatBits(a), FloatBits(b), FloatBits(c), FloatBits(d)};
	}

	// The first of each pair is the low half of its word: a vector starting with 0x7FFF, 1 has
	// 0x00017FFF in lane 0.
	Vector Halves(uint16_t h0, uint16_t h1, uint16_t h2, uint16_t h3, uint16_t h4, uint16_t h5, uint16_t h6,
	              uint16_t h7)
	{
		return {static_cast<uint32_t>(h0 | (h1 << 16)), static_cast<uint32_t>(h2 | (h3 << 16)),
		        static_cast<uint32_t>(h4 | (h5 << 16)), static_cast<uint32_t>(h6 | (h7 << 16))};
	}

	// Byte i is first + step * i modulo 256, with byte 0 lowest. Bytes16(0xFF, 1) runs FF, 00, 01,
	// 02 and so on, so lane 0 is 0x020100FF. Step 0 repeats one byte.
	Vector Bytes16(uint8_t first, int step)
	{
		Vector value = {};
		for(int i = 0; i < 16; i++)
		{
			value[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(first + step * i)) << (8 * (i % 4));
		}
		return value;
	}

	enum VectorShape
	{
		VECTOR_RELATIVE,
		VECTOR_REGISTER,
	};

	// A register operand is made by OR-ing the context value with zero.
	void PushVector(CCodeGen& gen, TestContext& context, VectorShape shape, const Vector& value, uint32_t offset)
	{
		SetVector(context, offset, value);
		gen.SimdPushRelative(offset);
		if(shape == VECTOR_REGISTER)
		{
			SetVector(context, ZERO_OFFSET, {0, 0, 0, 0});
			gen.SimdPushRelative(ZERO_OFFSET);
			// The result of SimdOr is a register operand, and zero leaves the bits unchanged.
			// Register cases therefore depend on SimdOr working.
			gen.SimdOr();
		}
	}

	Vector RunVector(const Operation& operation, const std::function<void(CCodeGen&, TestContext&)>& push)
	{
		CodeGenHarness harness;
		TestContext context;
		push(harness.gen, context);
		operation(harness.gen);
		harness.gen.SimdPullRelative(0x80);
		// Both checks look at the generator's state, not at the run: an operand left behind or a
		// register never released would go unnoticed in the result itself.
		EXPECT_EQ(0u, harness.gen.m_Shadow.GetCount());
		for(unsigned int x = 0; x < CCodeGen::MAX_XMM_REGISTERS; x++)
		{
			EXPECT_FALSE(harness.gen.IsXmmRegisterAllocated(static_cast<CX86Assembler::XMMREGISTER>(x)));
		}
		harness.Run(context);
		return GetVector(context, 0x80);
	}

	struct BinaryCase
	{
		const char* name;
		Operation operation;
		// s is pushed first and t is on top, and lanes are computed as s OP t: SimdSub32 of 0 and
		// 1 gives 0xFFFFFFFF.
		Vector s;
		// Unpack and pack take their low part from t. SimdUnpackLower32 of 0x10, 0x11 and 0x20,
		// 0x21 gives 0x20, 0x10, 0x21, 0x11, and SimdPack16To8 puts the bytes of t in the lower
		// eight. Packing keeps the low half of an element without saturating: 0xAB01 becomes 0x01.
		Vector t;
		Vector expected;
		// Limits the case to both operands in the context. The unpack, pack and saturating
		// operations are run only that way.
		bool relativeOnly;
	};

	void CheckBinary(const BinaryCase& testCase)
	{
		// Mixed placements catch swapped operands in operations where order matters, such as
		// SimdSubFloat: 1 and 0.5 must give 0.5 wherever the two values are.
		const VectorShape shapes[][2] = {
		    {VECTOR_RELATIVE, VECTOR_RELATIVE},
		    {VECTOR_REGISTER, VECTOR_REGISTER},
		    {VECTOR_RELATIVE, VECTOR_REGISTER},
		    {VECTOR_REGISTER, VECTOR_RELATIVE},
		};
		for(const auto& shape : shapes)
		{
			if(testCase.relativeOnly && (shape[0] != VECTOR_RELATIVE || shape[1] != VECTOR_RELATIVE))
			{
				continue;
			}
			auto result = RunVector(testCase.operation,
			                        [&](CCodeGen& gen, TestContext& context)
			                        {
				                        PushVector(gen, context, shape[0], testCase.s, 0x10);
				                        PushVector(gen, context, shape[1], testCase.t, 0x20);
			                        });
			EXPECT_EQ(testCase.expected, result) << testCase.name << " shapes " << shape[0] << ", " << shape[1];
		}
	}

// Turns a method name into an Operation. It suits only methods without parameters; those with a
// shift amount, such as SimdShl16(4), need a lambda of their own.
#define OP(name) [](CCodeGen& gen) { gen.name(); }
}

TEST(CodeGenSimdTest, LaneOperations)
{
	// Also the mask for a true lane: comparing 1, 2, 3, 4 with 1, 0, 3, 5 for equality gives ones,
	// 0, ones, 0.
	const uint32_t ones = 0xFFFFFFFF;
	// Plain integer operations wrap: 0x7FFF + 1 is 0x8000 and 0xFFFF + 1 is 0. The saturating ones
	// stop at the limit: 0x7FFFFFFF + 1 stays 0x7FFFFFFF, and unsigned 0xFFFFFFF0 + 0x20 gives
	// 0xFFFFFFFF. Half-word compares, maxima and minima are signed, so 0xFFFF counts as -1 and is
	// less than 0.
	const BinaryCase cases[] = {
	    {"SimdAdd16", OP(SimdAdd16), Halves(0x7FFF, 1, 0xFFFF, 0x8000, 2, 3, 4, 5),
	     Halves(1, 1, 1, 0xFFFF, 10, 20, 30, 40), Halves(0x8000, 2, 0, 0x7FFF, 12, 23, 34, 45), false},
	    {"SimdAddFloat", OP(SimdAddFloat), Floats(1, 2, 3, 4), Floats(0.5f, -2, 10, 0), Floats(1.5f, 0, 13, 4), false},
	    {"SimdSubFloat", OP(SimdSubFloat), Floats(1, 2, 3, 4), Floats(0.5f, -2, 10, 0), Floats(0.5f, 4, -7, 4), false},
	    {"SimdMulFloat", OP(SimdMulFloat), Floats(1, 2, 3, 4), Floats(0.5f, -2, 10, 0), Floats(0.5f, -4, 30, 0), false},
	    {"SimdDivFloat", OP(SimdDivFloat), Floats(1, 2, 3, 4), Floats(0.5f, -2, 4, 8), Floats(2, -1, 0.75f, 0.5f),
	     false},
	    {"SimdMaxFloat", OP(SimdMaxFloat), Floats(1, 2, 3, 4), Floats(0.5f, -2, 10, 0), Floats(1, 2, 10, 4), false},
	    {"SimdMinFloat", OP(SimdMinFloat), Floats(1, 2, 3, 4), Floats(0.5f, -2, 10, 0), Floats(0.5f, -2, 3, 0), false},
	    {"SimdAnd",
	     OP(SimdAnd),
	     {0xFF00FF00, 0x12345678, ones, 0},
	     {0x0FF00FF0, ones, 0, ones},
	     {0x0F000F00, 0x12345678, 0, 0},
	     false},
	    {"SimdOr", OP(SimdOr), {0xFF000000, 1, 0, 0}, {0x000000FF, 2, 0, ones}, {0xFF0000FF, 3, 0, ones}, false},
	    {"SimdXor", OP(SimdXor), {0xFFFF0000, 5, ones, 0}, {0xFF00FF00, 5, 0, 0}, {0x00FFFF00, 0, ones, 0}, false},
	    {"SimdCmpEq32", OP(SimdCmpEq32), {1, 2, 3, 4}, {1, 0, 3, 5}, {ones, 0, ones, 0}, false},
	    {"SimdCmpGt16", OP(SimdCmpGt16), Halves(1, 0xFFFF, 0x7FFF, 0x8000, 5, 5, 0, 0),
	     Halves(0, 0, 0x8000, 0x7FFF, 5, 4, 1, 0xFFFF), Halves(0xFFFF, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0xFFFF), false},
	    {"SimdMax16", OP(SimdMax16), Halves(1, 0xFFFF, 0x7FFF, 0x8000, 5, 5, 0, 0),
	     Halves(0, 0, 0x8000, 0x7FFF, 5, 4, 1, 0xFFFF), Halves(1, 0, 0x7FFF, 0x7FFF, 5, 5, 1, 0), false},
	    {"SimdMin16", OP(SimdMin16), Halves(1, 0xFFFF, 0x7FFF, 0x8000, 5, 5, 0, 0),
	     Halves(0, 0, 0x8000, 0x7FFF, 5, 4, 1, 0xFFFF), Halves(0, 0xFFFF, 0x8000, 0x8000, 5, 4, 0, 0xFFFF), false},
	    {"SimdSub8", OP(SimdSub8), Bytes16(0, 1), Bytes16(1, 0), Bytes16(0xFF, 1), false},
	    {"SimdSub32", OP(SimdSub32), {0, 5, 0x80000000, 7}, {1, 5, 1, 0xFFFFFFFF}, {ones, 0, 0x7FFFFFFF, 8}, false},
	    {"SimdUnpackLower32",
	     OP(SimdUnpackLower32),
	     {0x10, 0x11, 0x12, 0x13},
	     {0x20, 0x21, 0x22, 0x23},
	     {0x20, 0x10, 0x21, 0x11},
	     true},
	    {"SimdUnpackUpper32",
	     OP(SimdUnpackUpper32),
	     {0x10, 0x11, 0x12, 0x13},
	     {0x20, 0x21, 0x22, 0x23},
	     {0x22, 0x12, 0x23, 0x13},
	     true},
	    {"SimdUnpackLower16", OP(SimdUnpackLower16), Halves(0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17),
	     Halves(0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27), Halves(0x20, 0x10, 0x21, 0x11, 0x22, 0x12, 0x23, 0x13),
	     true},
	    {"SimdUnpackLower8",
	     OP(SimdUnpackLower8),
	     Bytes16(0x10, 1),
	     Bytes16(0x20, 1),
	     {0x11211020, 0x13231222, 0x15251424, 0x17271626},
	     true},
	    {"SimdUnpackUpper8",
	     OP(SimdUnpackUpper8),
	     Bytes16(0x10, 1),
	     Bytes16(0x20, 1),
	     {0x19291828, 0x1B2B1A2A, 0x1D2D1C2C, 0x1F2F1E2E},
	     true},
	    {"SimdPack16To8",
	     OP(SimdPack16To8),
	     Halves(0xAB01, 0xAB02, 0xAB03, 0xAB04, 0xAB05, 0xAB06, 0xAB07, 0xAB08),
	     Halves(0x1234, 0x1235, 0x1236, 0x1237, 0x1238, 0x1239, 0x123A, 0x123B),
	     {0x37363534, 0x3B3A3938, 0x04030201, 0x08070605},
	     true},
	    {"SimdPack32To16",
	     OP(SimdPack32To16),
	     {0x11110001, 0x2222FFFF, 0x33338000, 0x44447FFF},
	     {0x12345678, 0x0000ABCD, 0xFFFF0002, 0x7FFF0003},
	     {0xABCD5678, 0x00030002, 0xFFFF0001, 0x7FFF8000},
	     true},
	    {"SimdAddSaturate32",
	     OP(SimdAddSaturate32),
	     {0x7FFFFFFF, 0x80000000, 5, 1},
	     {1, static_cast<uint32_t>(-1), static_cast<uint32_t>(-7), 2},
	     {0x7FFFFFFF, 0x80000000, static_cast<uint32_t>(-2), 3},
	     true},
	    {"SimdAddUnsignedSaturate32",
	     OP(SimdAddUnsignedSaturate32),
	     {0xFFFFFFF0, 1, ones, 0x80000000},
	     {0x20, 2, 0, 0x7FFFFFFF},
	     {ones, 3, ones, ones},
	     true},
	};
	for(const auto& testCase : cases)
	{
		CheckBinary(testCase);
	}
}

TEST(CodeGenSimdTest, OneOperandOperations)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float infinity = std::numeric_limits<float>::infinity();
	struct Case
	{
		const char* name;
		Operation operation;
		Vector value;
		Vector expected;
		// With both flags false a case runs for both shapes. SimdNot is marked registerOnly
		// because it throws on a context operand, as the Failures test shows.
		bool registerOnly;
		bool relativeOnly;
	};
	// Arithmetic shifts copy the sign bit and logical ones fill with zero: 0x8000 shifted right by
	// 4 gives 0xF800 with SimdSra16 but 0x0800 with SimdSrl16. Float lanes that do not fit a
	// signed word, such as 3e9 and NaN, convert to 0x80000000.
	const Case cases[] = {
	    {"SimdWordToFloat",
	     OP(SimdWordToFloat),
	     {1, static_cast<uint32_t>(-2), 0x7FFFFFFF, 0},
	     Floats(1, -2, 2147483648.0f, 0),
	     false,
	     false},
	    {"SimdFloatToWordTruncate",
	     OP(SimdFloatToWordTruncate),
	     Floats(2.9f, -2.9f, 3e9f, nan),
	     {2, static_cast<uint32_t>(-2), 0x80000000, 0x80000000},
	     false,
	     false},
	    {"SimdShl16", [](CCodeGen& gen) { gen.SimdShl16(4); }, Halves(0x1234, 0x8001, 0, 0, 0, 0, 0, 1),
	     Halves(0x2340, 0x0010, 0, 0, 0, 0, 0, 0x10), false, false},
	    {"SimdSra16", [](CCodeGen& gen) { gen.SimdSra16(4); }, Halves(0x8000, 0x7FF0, 0, 0, 0, 0, 0, 0xFFFF),
	     Halves(0xF800, 0x07FF, 0, 0, 0, 0, 0, 0xFFFF), false, false},
	    {"SimdSra32",
	     [](CCodeGen& gen) { gen.SimdSra32(8); },
	     {0x80000000, 0x7FFFFFFF, 0x100, 0},
	     {0xFF800000, 0x007FFFFF, 1, 0},
	     false,
	     false},
	    {"SimdSrl16", [](CCodeGen& gen) { gen.SimdSrl16(4); }, Halves(0x8000, 0xFFFF, 0, 0, 0, 0, 0, 0x10),
	     Halves(0x0800, 0x0FFF, 0, 0, 0, 0, 0, 1), false, false},
	    {"SimdAbsFloat", OP(SimdAbsFloat), Floats(-1, 2, -0.0f, -infinity), Floats(1, 2, 0, infinity), false, true},
	    {"SimdNot",
	     OP(SimdNot),
	     {0, 0xFFFFFFFF, 0x12345678, 0x80000000},
	     {0xFFFFFFFF, 0, 0xEDCBA987, 0x7FFFFFFF},
	     true,
	     false},
	    {"SimdKeepSign32",
	     OP(SimdKeepSign32),
	     {0x80000001, 0x7FFFFFFF, 0xFFFFFFFF, 0},
	     {0x80000000, 0, 0x80000000, 0},
	     true,
	     false},
	    {"SimdIsZero32", OP(SimdIsZero32), {0, 1, 0, 0x80000000}, {0xFFFFFFFF, 0, 0xFFFFFFFF, 0}, true, false},
	};
	for(const auto& testCase : cases)
	{
		for(auto shape : {VECTOR_RELATIVE, VECTOR_REGISTER})
		{
			if((testCase.registerOnly && shape != VECTOR_REGISTER) ||
			   (testCase.relativeOnly && shape != VECTOR_RELATIVE))
			{
				continue;
			}
			auto result = RunVector(testCase.operation, [&](CCodeGen& gen, TestContext& context)
			                        { PushVector(gen, context, shape, testCase.value, 0x10); });
			EXPECT_EQ(testCase.expected, result) << testCase.name << " shape " << shape;
		}
	}
}

TEST(CodeGenSimdTest, FunnelShiftRight)
{
	// low and high together hold the bytes 0x00 to 0x1F in order, so a right shift by n bytes
	// leaves exactly Bytes16(n, 1) in the lower 128 bits.
	const Vector low = Bytes16(0x00, 1);
	const Vector high = Bytes16(0x10, 1);
	struct Case
	{
		uint32_t amount;
		Vector expected;
	};
	// The amount is in bits, but only whole bytes count: 71 gives the same result as 64. It also
	// wraps at 128, so 128 returns low unchanged and 0x88, which is 136, acts like 8. At 120 the
	// result is the last byte of low followed by 15 bytes of high.
	const Case cases[] = {
	    {0, low},   {8, Bytes16(0x01, 1)},    {64, Bytes16(0x08, 1)}, {71, Bytes16(0x08, 1)}, {120, Bytes16(0x0F, 1)},
	    {128, low}, {0x88, Bytes16(0x01, 1)},
	};
	for(const auto& testCase : cases)
	{
		for(auto shape : {SHAPE_CONSTANT, SHAPE_RELATIVE})
		{
			auto result = RunVector(OP(SimdSrl256),
			                        [&](CCodeGen& gen, TestContext& context)
			                        {
				                        // The order is fixed: the upper half, then the lower half,
				                        // then the shift amount on top.
				                        PushVector(gen, context, VECTOR_RELATIVE, high, 0x10);
				                        PushVector(gen, context, VECTOR_RELATIVE, low, 0x20);
				                        PushShaped(gen, context, shape, testCase.amount, 0x40);
			                        });
			EXPECT_EQ(testCase.expected, result) << "amount " << testCase.amount << " " << ShapeName(shape);
		}
	}
	CodeGenHarness harness;
	harness.gen.PushRelative(0x10);
	// Keeps a general register occupied. SimdSrl256 needs particular registers to be free and
	// throws instead of moving the live value.
	harness.gen.ReduceToRegister();
	harness.gen.SimdPushRelative(0x10);
	harness.gen.SimdPushRelative(0x20);
	harness.gen.PushConstant(8);
	EXPECT_EQ("Needed registers are allocated.", ErrorText([&] { harness.gen.SimdSrl256(); }));
}

TEST(CodeGenSimdTest, Expansions)
{
	// The operation is empty because expansion is complete once the push has been made; the four
	// lanes then hold the same word.
	auto result = RunVector([](CCodeGen&) {},
	                        [](CCodeGen& gen, TestContext& context)
	                        {
		                        context.SetFloat(0x14, -1.25f);
		                        // Only one word is read, so the offset may be 0x14, which is not a
		                        // multiple of 16.
		                        gen.SimdPushRelativeExpand(0x14);
	                        });
	EXPECT_EQ(Floats(-1.25f, -1.25f, -1.25f, -1.25f), result);
	result = RunVector([](CCodeGen&) {}, [](CCodeGen& gen, TestContext&) { gen.SimdPushConstantExpand(2.5f); });
	EXPECT_EQ(Floats(2.5f, 2.5f, 2.5f, 2.5f), result);
}

TEST(CodeGenSimdTest, LaneStores)
{
	// Returns only the bytes of the lane store. An offset of -1 means that the lane is not
	// written.
	auto bytesFor = [](int32_t o0, int32_t o1, int32_t o2, int32_t o3)
	{
		CodeGenHarness harness;
		harness.gen.SimdPushRelativeExpand(0x10);
		// The expansion has already emitted code, so its length is noted here and cut off below.
		size_t before = harness.Bytes().size();
		harness.gen.SimdPullRelativeLanes(o0, o1, o2, o3);
		auto bytes = harness.Bytes();
		EXPECT_FALSE(harness.gen.IsXmmRegisterAllocated(CX86Assembler::xMM0));
		return Hex(std::vector<uint8_t>(bytes.begin() + before, bytes.end()));
	};
	EXPECT_EQ("F3 0F 11 45 40", bytesFor(0x40, -1, -1, -1));
	// MOVSS can store only lane 0, so SHUFPS with 0xFF first copies lane 3 down into it.
	EXPECT_EQ("0F C6 C0 FF F3 0F 11 45 4C", bytesFor(-1, -1, -1, 0x4C));
	// Four consecutive, aligned offsets collapse into one MOVAPS with no shuffles.
	EXPECT_EQ("0F 29 45 40", bytesFor(0x40, 0x44, 0x48, 0x4C));
	{
		CodeGenHarness harness;
		harness.gen.SimdPushRelativeExpand(0x10);
		// When four lanes are stored, their offsets must rise by 4 in lane order; here the middle
		// two are exchanged.
		EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.SimdPullRelativeLanes(0x40, 0x48, 0x44, 0x4C); }));
		// These offsets are consecutive but start at 0x44. MOVAPS faults on an address that is not
		// a multiple of 16, so the store is refused during generation.
		EXPECT_EQ("Misaligned 128-bit context store.",
		          ErrorText([&] { harness.gen.SimdPullRelativeLanes(0x44, 0x48, 0x4C, 0x50); }));
	}

	// Lanes 0 and 2 only; the other words stay as they were. A register
	// still named elsewhere keeps its value through the lane shuffles.
	CodeGenHarness harness;
	TestContext context;
	SetVector(context, 0x10, {0x100, 0x101, 0x102, 0x103});
	SetVector(context, 0x20, {0, 0, 0, 0});
	harness.gen.SimdPushRelative(0x10);
	harness.gen.SimdPushRelative(0x20);
	harness.gen.SimdOr();
	// GetAt(1) is the register number, just below the type at index 0. Pushing it again with the
	// type gives two operands that name one register.
	harness.gen.m_Shadow.Push(harness.gen.m_Shadow.GetAt(1));
	harness.gen.m_Shadow.Push(CCodeGen::OPERAND_SIMD_REGISTER);
	// Lane 2 has to be moved into lane 0 before its store. That must happen in a copy, or the full
	// store to 0x60 would write shuffled lanes.
	harness.gen.SimdPullRelativeLanes(0x40, -1, 0x48, -1);
	harness.gen.SimdPullRelative(0x60);
	harness.Run(context);
	EXPECT_EQ(0x100u, context.At(0x40));
	// A word that is never written keeps the value TestContext gave it, which ends in the word
	// index: 0x44 / 4 is 0x11, and 0x4C / 4 is 0x13.
	EXPECT_EQ(0xA5A50011u, context.At(0x44));
	EXPECT_EQ(0x102u, context.At(0x48));
	EXPECT_EQ(0xA5A50013u, context.At(0x4C));
	// The extra parentheses keep the commas in the braces from being read as separate macro
	// arguments.
	EXPECT_EQ((Vector{0x100, 0x101, 0x102, 0x103}), GetVector(context, 0x60));
}

TEST(CodeGenSimdTest, Failures)
{
	CodeGenHarness harness;
	// A context operand is refused by SimdNot, which needs a register, and by
	// SimdPullRelativeLanes even though its four offsets would be valid.
	harness.gen.SimdPushRelative(0x10);
	EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.SimdNot(); }));
	EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.SimdPullRelativeLanes(0x40, 0x44, 0x48, 0x4C); }));
	EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.SimdUnimplemented(); }));
	// An integer constant on top of a vector is not a valid pair, either for SimdAnd, which
	// accepts mixed placements of vectors, or for SimdUnpackLower32.
	harness.gen.PushConstant(1);
	EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.SimdAnd(); }));
	EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.SimdUnpackLower32(); }));
}
