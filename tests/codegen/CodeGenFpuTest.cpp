/*
 * Runs the generator's single-precision operations as real SSE code, with operands either in a
 * context word or in an XMM register. A typical test pushes its operands, emits the operation,
 * pulls the result into the context, runs the block and reads the word back. Where the sign of
 * zero matters, results are compared as bits, since -0 and +0 are equal as floats. The last tests
 * pin down encodings, registers named by two operands, and operand kinds that are refused.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "CodeGenTestUtils.h"

namespace
{
	typedef std::function<void(CCodeGen&)> Operation;

	// Where an operand lives decides the code emitted: a context word can serve directly as the
	// memory operand of an instruction, while a register operand holds an XMM register that has to
	// be reused or freed.
	enum FloatShape
	{
		FLOAT_RELATIVE,
		FLOAT_REGISTER,
	};

	// The context is written while the block is being built, which is early enough because the
	// block reads it only in Run. For FLOAT_REGISTER the value becomes part of the code and the
	// offset is unused.
	void PushFloat(CCodeGen& gen, TestContext& context, FloatShape shape, float value, uint32_t offset)
	{
		if(shape == FLOAT_RELATIVE)
		{
			context.SetFloat(offset, value);
			gen.FpPushSingle(offset);
		}
		else
		{
			gen.FpPushConstant(value);
		}
	}

	// Runs a float operation whose result is an FP register and stores it.
	float RunFloat(const Operation& operation, const std::function<void(CCodeGen&, TestContext&)>& push)
	{
		CodeGenHarness harness;
		TestContext context;
		push(harness.gen, context);
		operation(harness.gen);
		harness.gen.FpPullSingle(0x80);
		// The pull has taken the last operand, so a register still marked as allocated here has
		// leaked. Repeated leaks would end in "All registers exhausted."
		for(unsigned int x = 0; x < CCodeGen::MAX_XMM_REGISTERS; x++)
		{
			EXPECT_FALSE(harness.gen.IsXmmRegisterAllocated(static_cast<CX86Assembler::XMMREGISTER>(x)));
		}
		harness.Run(context);
		return context.GetFloat(0x80);
	}
}

TEST(CodeGenFpuTest, BinaryOperations)
{
	struct Case
	{
		const char* name;
		Operation operation;
		// s is pushed first and t ends up on top. The operation is s OP t, so 1 and 4 give -3 for
		// FpSub and 0.25 for FpDiv.
		float s;
		float t;
		float expected;
	};
	// These inputs and results are exact in binary, so plain equality needs no tolerance.
	const Case cases[] = {
	    {"FpAdd", [](CCodeGen& gen) { gen.FpAdd(); }, 1.5f, 2.25f, 3.75f},
	    {"FpSub", [](CCodeGen& gen) { gen.FpSub(); }, 1.0f, 4.0f, -3.0f},
	    {"FpMul", [](CCodeGen& gen) { gen.FpMul(); }, 1.5f, -2.0f, -3.0f},
	    {"FpDiv", [](CCodeGen& gen) { gen.FpDiv(); }, 1.0f, 4.0f, 0.25f},
	    {"FpMax", [](CCodeGen& gen) { gen.FpMax(); }, -1.0f, 1.0f, 1.0f},
	    {"FpMin", [](CCodeGen& gen) { gen.FpMin(); }, -1.0f, 1.0f, -1.0f},
	};
	// The mixed pairs matter most for FpSub and FpDiv. With s in the context and t in a register,
	// taking t's register as the destination of SUBSS would compute t - s.
	const FloatShape shapes[][2] = {
	    {FLOAT_RELATIVE, FLOAT_RELATIVE},
	    {FLOAT_RELATIVE, FLOAT_REGISTER},
	    {FLOAT_REGISTER, FLOAT_REGISTER},
	    {FLOAT_REGISTER, FLOAT_RELATIVE},
	};
	for(const auto& testCase : cases)
	{
		for(const auto& shape : shapes)
		{
			float result = RunFloat(testCase.operation,
			                        [&](CCodeGen& gen, TestContext& context)
			                        {
				                        PushFloat(gen, context, shape[0], testCase.s, 0x10);
				                        PushFloat(gen, context, shape[1], testCase.t, 0x14);
			                        });
			EXPECT_EQ(testCase.expected, result) << testCase.name << " shapes " << shape[0] << ", " << shape[1];
		}
	}
}

TEST(CodeGenFpuTest, UnaryOperations)
{
	struct Case
	{
		const char* name;
		Operation operation;
		float value;
		// Bits tell the two zeros apart: 0 - 0 is 0x00000000, while flipping the sign bit would
		// give 0x80000000, which a float comparison accepts as equal.
		uint32_t expectedBits;
	};
	const Case cases[] = {
	    {"FpSqrt", [](CCodeGen& gen) { gen.FpSqrt(); }, 16.0f, FloatBits(4.0f)},
	    {"FpNeg", [](CCodeGen& gen) { gen.FpNeg(); }, 2.5f, FloatBits(-2.5f)},
	    // 0 - x: the negation of +0 stays +0.
	    {"FpNeg", [](CCodeGen& gen) { gen.FpNeg(); }, 0.0f, 0x00000000},
	};
	for(const auto& testCase : cases)
	{
		for(auto shape : {FLOAT_RELATIVE, FLOAT_REGISTER})
		{
			float result = RunFloat(testCase.operation, [&](CCodeGen& gen, TestContext& context)
			                        { PushFloat(gen, context, shape, testCase.value, 0x10); });
			EXPECT_EQ(testCase.expectedBits, FloatBits(result)) << testCase.name << " of " << testCase.value;
		}
	}
	// The processor's approximations are within 1.5 * 2^-12 of the exact value.
	for(auto shape : {FLOAT_RELATIVE, FLOAT_REGISTER})
	{
		float reciprocal = RunFloat([](CCodeGen& gen) { gen.FpRcpl(); }, [&](CCodeGen& gen, TestContext& context)
		                            { PushFloat(gen, context, shape, 4.0f, 0x10); });
		// The error bound is relative, so it is scaled by the exact value: 0.25 * 1.5 / 4096 is
		// about 0.00009.
		EXPECT_NEAR(0.25f, reciprocal, 0.25f * 1.5f / 4096);
		float rsqrt = RunFloat([](CCodeGen& gen) { gen.FpRsqrt(); }, [&](CCodeGen& gen, TestContext& context)
		                       { PushFloat(gen, context, shape, 4.0f, 0x10); });
		EXPECT_NEAR(0.5f, rsqrt, 0.5f * 1.5f / 4096);
	}
	// The absolute value of -0 must clear the sign bit, 0x80000000 to 0, which only the comparison
	// of bits below can show.
	float absolute = RunFloat([](CCodeGen& gen) { gen.FpAbs(); }, [](CCodeGen& gen, TestContext& context)
	                          { PushFloat(gen, context, FLOAT_RELATIVE, -0.0f, 0x10); });
	EXPECT_EQ(0u, FloatBits(absolute));
	absolute = RunFloat([](CCodeGen& gen) { gen.FpAbs(); }, [](CCodeGen& gen, TestContext& context)
	                    { PushFloat(gen, context, FLOAT_RELATIVE, -3.0f, 0x10); });
	EXPECT_EQ(3.0f, absolute);
}

TEST(CodeGenFpuTest, IntegerConversions)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		float value;
		uint32_t expected;
	};
	// Truncation goes toward zero: -2.9 gives -2 and -0.5 gives 0. Values that do not fit a signed
	// word are not clamped; 3e9, -3e9 and NaN all give 0x80000000, the result of CVTTSS2SI for an
	// invalid conversion.
	const Case truncations[] = {
	    {2.9f, 2},  {-2.9f, static_cast<uint32_t>(-2)}, {3e9f, 0x80000000}, {-3e9f, 0x80000000}, {nan, 0x80000000},
	    {-0.5f, 0},
	};
	for(const auto& testCase : truncations)
	{
		CodeGenHarness harness;
		TestContext context;
		context.SetFloat(0x10, testCase.value);
		harness.gen.FpPushSingle(0x10);
		harness.gen.FpPullWordTruncate(0x80);
		// CVTTSS2SI EAX, [EBP+0x10], then the store. 0x80 is 128, one more than a signed 8-bit
		// displacement can hold, hence the four displacement bytes.
		EXPECT_EQ("F3 0F 2C 45 10 89 85 80 00 00 00", Hex(harness.Bytes()));
		harness.Run(context);
		EXPECT_EQ(testCase.expected, context.At(0x80)) << testCase.value;
	}

	struct Conversion
	{
		uint32_t word;
		float expected;
	};
	// The word is signed, so 0xFFFFFFF9 gives -7. A float has 24 significant bits, so 0x7FFFFFFF
	// cannot be held exactly and rounds up to 2147483648.
	const Conversion conversions[] = {{static_cast<uint32_t>(-7), -7.0f}, {0x7FFFFFFF, 2147483648.0f}, {0, 0.0f}};
	for(const auto& testCase : conversions)
	{
		// The operation is empty because FpPushWord itself converts the word and leaves a float in
		// a register.
		float result = RunFloat([](CCodeGen&) {},
		                        [&](CCodeGen& gen, TestContext& context)
		                        {
			                        context.At(0x10) = testCase.word;
			                        gen.FpPushWord(0x10);
		                        });
		EXPECT_EQ(testCase.expected, result);
	}
}

TEST(CodeGenFpuTest, Compares)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		// With a NaN operand the equal, below and below-or-equal cases are false, but
		// CONDITION_ABOVE is true: it holds whenever top is not below or equal to second.
		CCodeGen::CONDITION condition;
		float top;    // a
		float second; // b
		bool expected;
	};
	// True when top OP second.
	const Case cases[] = {
	    {CCodeGen::CONDITION_BELOW, 1.0f, 2.0f, true},
	    {CCodeGen::CONDITION_BELOW, 2.0f, 2.0f, false},
	    {CCodeGen::CONDITION_BELOW, 3.0f, 2.0f, false},
	    {CCodeGen::CONDITION_BELOW_OR_EQUAL, 2.0f, 2.0f, true},
	    {CCodeGen::CONDITION_BELOW_OR_EQUAL, 3.0f, 2.0f, false},
	    {CCodeGen::CONDITION_EQUAL, -0.0f, 0.0f, true},
	    {CCodeGen::CONDITION_EQUAL, 1.0f, 0.0f, false},
	    {CCodeGen::CONDITION_ABOVE, 3.0f, 2.0f, true},
	    {CCodeGen::CONDITION_ABOVE, 2.0f, 2.0f, false},
	    {CCodeGen::CONDITION_EQUAL, nan, 0.0f, false},
	    {CCodeGen::CONDITION_BELOW, nan, 0.0f, false},
	    {CCodeGen::CONDITION_BELOW_OR_EQUAL, 0.0f, nan, false},
	    {CCodeGen::CONDITION_ABOVE, nan, 0.0f, true},
	};
	for(const auto& testCase : cases)
	{
		// True is the sign bit alone, neither 1 nor the all-ones mask that CMPSS produces.
		uint32_t expected = testCase.expected ? 0x80000000 : 0;
		for(int shape = 0; shape < 3; shape++)
		{
			// Shape 2 puts the integer constant 0 in place of second, so it suits only the cases
			// where second is zero. NaN compares unequal to 0, so the case with NaN as second is
			// skipped too.
			if(shape == 2 && testCase.second != 0.0f)
			{
				continue;
			}
			CodeGenHarness harness;
			TestContext context;
			switch(shape)
			{
			case 0:
				// second is pushed first, so that top is the top operand.
				PushFloat(harness.gen, context, FLOAT_RELATIVE, testCase.second, 0x10);
				PushFloat(harness.gen, context, FLOAT_RELATIVE, testCase.top, 0x14);
				break;
			case 1:
				PushFloat(harness.gen, context, FLOAT_REGISTER, testCase.second, 0x10);
				PushFloat(harness.gen, context, FLOAT_RELATIVE, testCase.top, 0x14);
				break;
			case 2:
				harness.gen.PushConstant(0);
				PushFloat(harness.gen, context, FLOAT_REGISTER, testCase.top, 0x14);
				break;
			}
			// The result is an integer operand, which is why PullRelative takes it and not
			// FpPullSingle.
			harness.gen.FpCmp(testCase.condition);
			harness.gen.PullRelative(0x80);
			harness.Run(context);
			EXPECT_EQ(expected, context.At(0x80)) << "condition " << testCase.condition << " " << testCase.top << " vs "
			                                      << testCase.second << " shape " << shape;
		}
	}
}

TEST(CodeGenFpuTest, EncodingsAndRegisterUse)
{
	{
		CodeGenHarness harness;
		harness.gen.FpPushSingle(0x10);
		harness.gen.FpPushSingle(0x14);
		harness.gen.FpAdd();
		// The pushes emit nothing. FpAdd loads the first operand with MOVSS into XMM0 and adds the
		// second straight from the context with ADDSS.
		EXPECT_EQ("F3 0F 10 45 10 F3 0F 58 45 14", Hex(harness.Bytes()));
		// A single operand is left, made of a value word and a type word.
		EXPECT_EQ(2u, harness.gen.m_Shadow.GetCount());
		harness.gen.FpPullSingle(0x18);
		EXPECT_EQ("F3 0F 10 45 10 F3 0F 58 45 14 F3 0F 11 45 18", Hex(harness.Bytes()));
		EXPECT_FALSE(harness.gen.IsXmmRegisterAllocated(CX86Assembler::xMM0));
	}
	{
		CodeGenHarness harness;
		harness.gen.FpPushConstant(1.0f);
		// SSE cannot load an immediate, so the bits 0x3F800000 travel through EAX and MOVD into
		// XMM0. EAX is only borrowed and must be free again afterwards.
		EXPECT_EQ("B8 00 00 80 3F 66 0F 6E C0", Hex(harness.Bytes()));
		EXPECT_FALSE(harness.gen.IsRegisterAllocated(0));
	}
	{
		// A unary operation on a register still named elsewhere works on a copy.
		CodeGenHarness harness;
		harness.gen.FpPushConstant(9.0f);
		// Builds a second operand for XMM0 by hand: the register number first, then the type on
		// top of it. A square root written into XMM0 itself would make both stores 3 instead of 3
		// and 9.
		harness.gen.m_Shadow.Push(CX86Assembler::xMM0);
		harness.gen.m_Shadow.Push(CCodeGen::OPERAND_FP_REGISTER);
		harness.gen.FpSqrt();
		harness.gen.FpPullSingle(0x80);
		harness.gen.FpPullSingle(0x84);
		TestContext context;
		harness.Run(context);
		EXPECT_EQ(3.0f, context.GetFloat(0x80));
		EXPECT_EQ(9.0f, context.GetFloat(0x84));
	}
	{
		// So does the compare against zero, whose CMPSS would overwrite it.
		CodeGenHarness harness;
		// From the bottom the stack holds XMM0, the constant 0 and XMM0 again. The compare uses
		// the upper two, -2 < 0, and the final pull must still find -2.
		harness.gen.FpPushConstant(-2.0f);
		harness.gen.PushConstant(0);
		harness.gen.m_Shadow.Push(CX86Assembler::xMM0);
		harness.gen.m_Shadow.Push(CCodeGen::OPERAND_FP_REGISTER);
		harness.gen.FpCmp(CCodeGen::CONDITION_BELOW);
		harness.gen.PullRelative(0x80);
		harness.gen.FpPullSingle(0x84);
		TestContext context;
		harness.Run(context);
		EXPECT_EQ(0x80000000u, context.At(0x80));
		EXPECT_EQ(-2.0f, context.GetFloat(0x84));
	}
}

TEST(CodeGenFpuTest, Failures)
{
	CodeGenHarness harness;
	harness.gen.PushConstant(1);
	harness.gen.FpPushConstant(1.0f);
	// A constant second operand can only mean 0.0; the integer 1 is refused, not converted.
	EXPECT_EQ("Not zero constant.", ErrorText([&] { harness.gen.FpCmp(CCodeGen::CONDITION_EQUAL); }));

	CodeGenHarness second;
	second.gen.PushConstant(1);
	// An integer constant is not accepted as a float operand, by the unary operations here or by
	// FpAdd below.
	EXPECT_EQ("Not implemented.", ErrorText([&] { second.gen.FpSqrt(); }));
	EXPECT_EQ("Not implemented.", ErrorText([&] { second.gen.FpAbs(); }));
	second.gen.PushConstant(2);
	EXPECT_EQ("(plain exception)", ErrorText([&] { second.gen.FpAdd(); }));

	CodeGenHarness third;
	third.gen.FpPushSingle(0x10);
	third.gen.FpPushConstant(1.0f);
	// FpCmp does not take a context word as second with a register on top. The opposite mix, a
	// register as second with a context word on top, is shape 1 in the Compares test.
	EXPECT_EQ("Not implemented.", ErrorText([&] { third.gen.FpCmp(CCodeGen::CONDITION_EQUAL); }));
}
