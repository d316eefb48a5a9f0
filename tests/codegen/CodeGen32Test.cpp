/*
 * Runs the code generator's 32-bit operations on chosen operands and compares what the generated
 * code leaves in a context with the expected words. A table case goes through CheckBinary or
 * CheckUnary: operands are pushed on the generator's shadow stack, the operation replaces them
 * with its results, and these are pulled into context words from 0x80 up. The pulls are part of
 * the generated program, so they must come before Run, and the context is read only after it.
 * Other tests look at the emitted bytes and the shadow stack directly, without running anything,
 * or compare the error text of a refused operation.
 */
#include <gtest/gtest.h>
#include <utility>
#include "CodeGenTestUtils.h"

namespace
{
	// Kept as a callable so that one table row can be replayed on a fresh generator for each
	// operand shape.
	typedef std::function<void(CCodeGen&)> Operation;

	// One row of a two-operand table. s is pushed first and t ends up on top, so Sub with 5 and 7
	// means 5 - 7. The length of expected also sets how many results are pulled: multiplications
	// and divisions list two words, the other operations one.
	struct BinaryCase
	{
		const char* name;
		Operation operation;
		uint32_t s;
		uint32_t t;
		std::vector<uint32_t> expected; // top result first
	};

	// The first entry is the shape of s, the second that of t. Two constants let the generator
	// work out the answer while generating, whereas a context word is known only when the code
	// runs, so a row must hold for both ways of computing it.
	const OperandShape g_shapes[][2] = {
	    {SHAPE_CONSTANT, SHAPE_CONSTANT},
	    {SHAPE_RELATIVE, SHAPE_CONSTANT},
	    {SHAPE_CONSTANT, SHAPE_RELATIVE},
	    {SHAPE_RELATIVE, SHAPE_RELATIVE},
	};

	// Runs the operation on s and t pushed in every combination of constant
	// and context word, storing its results (top first) from offset 0x80.
	void CheckBinary(const BinaryCase& testCase)
	{
		for(const auto& shape : g_shapes)
		{
			// The shadow stack and the register allocation belong to the generator, so each shape
			// starts with a new one; leftovers from the previous shape would otherwise distort the
			// checks below.
			CodeGenHarness harness;
			TestContext context;
			// Push order matters for Sub, the shifts, the divisions and the ordered compares. The
			// operand words at 0x10 and 0x14 lie clear of the result words from 0x80, so storing a
			// result can't overwrite an input.
			PushShaped(harness.gen, context, shape[0], testCase.s, 0x10);
			PushShaped(harness.gen, context, shape[1], testCase.t, 0x14);
			testCase.operation(harness.gen);
			// Each pull takes the top operand, so expected[0] lands at 0x80 and expected[1] at
			// 0x84. For a division that puts the quotient at 0x80 and the remainder at 0x84.
			for(size_t i = 0; i < testCase.expected.size(); i++)
			{
				harness.gen.PullRelative(0x80 + 4 * static_cast<uint32_t>(i));
			}
			// Catches an operation that leaves more results than the row lists, or that fails to
			// consume one of its operands; the value checks alone would not notice either.
			EXPECT_EQ(0u, harness.gen.m_Shadow.GetCount());
			harness.Run(context);
			for(size_t i = 0; i < testCase.expected.size(); i++)
			{
				EXPECT_EQ(testCase.expected[i], context.At(0x80 + 4 * static_cast<uint32_t>(i)))
				    << testCase.name << " " << std::hex << testCase.s << ", " << testCase.t << " ("
				    << ShapeName(shape[0]) << ", " << ShapeName(shape[1]) << ") result " << i;
			}
			// With all results pulled, nothing on the shadow stack names a register any more. One
			// still marked as allocated would be lost to later operations, and several of them
			// fail when the registers they need are taken.
			for(unsigned int r = 0; r < CCodeGen::MAX_REGISTERS; r++)
			{
				EXPECT_FALSE(harness.gen.IsRegisterAllocated(r)) << testCase.name << " leaks register " << r;
			}
		}
	}

	// The lambda keeps a reference to the row, not a copy, so the row must outlive the Operation.
	// The tables pass static members of CCodeGen, which do; a local or temporary row would dangle.
	Operation Commutative(const CCodeGen::OPERATION& row)
	{
		return [&row](CCodeGen& gen) { gen.CommutativeOp(row); };
	}

	// The condition is captured by value because the parameter is gone by the time the returned
	// callable runs.
	Operation Compare(CCodeGen::CONDITION condition)
	{
		return [condition](CCodeGen& gen) { gen.Cmp(condition); };
	}
}

// Results wrap modulo 2^32: 0xFFFFFFFF + 1 gives 0 and 5 - 7 gives 0xFFFFFFFE. The rows with a
// zero operand are there because zero may take a shortcut, and a shortcut must still give the
// ordinary result, whichever side the zero is on.
TEST(CodeGen32Test, ArithmeticAndLogic)
{
	const Operation add = [](CCodeGen& gen) { gen.Add(); };
	const Operation sub = [](CCodeGen& gen) { gen.Sub(); };
	const BinaryCase cases[] = {
	    {"Add", add, 1, 2, {3}},
	    {"Add", add, 0xFFFFFFFF, 1, {0}},
	    {"Add", add, 0x7FFFFFFF, 1, {0x80000000}},
	    {"Add", add, 5, 0, {5}},
	    {"Add", add, 0, 9, {9}},
	    {"Sub", sub, 5, 7, {0xFFFFFFFE}},
	    {"Sub", sub, 0, 0x80000000, {0x80000000}},
	    {"Sub", sub, 9, 0, {9}},
	    {"And", Commutative(CCodeGen::AndOperation), 0xF0F0, 0xFF00, {0xF000}},
	    {"And", Commutative(CCodeGen::AndOperation), 0x1234, 0, {0}},
	    {"Or", Commutative(CCodeGen::OrOperation), 0xF0F0, 0x0F0F, {0xFFFF}},
	    {"Or", Commutative(CCodeGen::OrOperation), 0x1234, 0, {0x1234}},
	    {"Or", Commutative(CCodeGen::OrOperation), 0, 0x8000, {0x8000}},
	    {"Xor", Commutative(CCodeGen::XorOperation), 0xFFFF0000, 0xFF00FF00, {0x00FFFF00}},
	    {"Xor", Commutative(CCodeGen::XorOperation), 0xABCD, 0, {0xABCD}},
	};
	for(const auto& testCase : cases)
	{
		CheckBinary(testCase);
	}
}

// The same operands separate unsigned from signed conditions: 0xFFFFFFFF against 1 is not BELOW,
// but it is LESS, being -1 when signed. Rows with equal operands separate the strict conditions
// from LESS_OR_EQUAL, and 0x80000000 against 0x7FFFFFFF is the widest signed gap, where looking
// only at the sign of a wrapped difference would give the wrong answer.
TEST(CodeGen32Test, Compares)
{
	const BinaryCase cases[] = {
	    {"EQUAL", Compare(CCodeGen::CONDITION_EQUAL), 5, 5, {1}},
	    {"EQUAL", Compare(CCodeGen::CONDITION_EQUAL), 5, 6, {0}},
	    {"EQUAL", Compare(CCodeGen::CONDITION_EQUAL), 0, 0, {1}},
	    {"NOT_EQUAL", Compare(CCodeGen::CONDITION_NOT_EQUAL), 5, 5, {0}},
	    {"NOT_EQUAL", Compare(CCodeGen::CONDITION_NOT_EQUAL), 5, 0xFFFFFFFF, {1}},
	    {"BELOW", Compare(CCodeGen::CONDITION_BELOW), 1, 2, {1}},
	    {"BELOW", Compare(CCodeGen::CONDITION_BELOW), 0xFFFFFFFF, 1, {0}},
	    {"BELOW", Compare(CCodeGen::CONDITION_BELOW), 2, 2, {0}},
	    {"LESS", Compare(CCodeGen::CONDITION_LESS), 0xFFFFFFFF, 1, {1}},
	    {"LESS", Compare(CCodeGen::CONDITION_LESS), 1, 0xFFFFFFFF, {0}},
	    {"LESS", Compare(CCodeGen::CONDITION_LESS), 0x80000000, 0x7FFFFFFF, {1}},
	    {"LESS", Compare(CCodeGen::CONDITION_LESS), 3, 3, {0}},
	    {"GREATER", Compare(CCodeGen::CONDITION_GREATER), 1, 0xFFFFFFFF, {1}},
	    {"GREATER", Compare(CCodeGen::CONDITION_GREATER), 2, 2, {0}},
	    {"LESS_OR_EQUAL", Compare(CCodeGen::CONDITION_LESS_OR_EQUAL), 2, 2, {1}},
	    {"LESS_OR_EQUAL", Compare(CCodeGen::CONDITION_LESS_OR_EQUAL), 3, 2, {0}},
	    {"LESS_OR_EQUAL", Compare(CCodeGen::CONDITION_LESS_OR_EQUAL), 0x80000000, 0, {1}},
	};
	for(const auto& testCase : cases)
	{
		CheckBinary(testCase);
	}
}

// Only the low five bits of the count are used, for constants as well as for counts read at run
// time. A count of 32 therefore leaves the value as it is, 33 shifts by 1, and 0x121 (289 = 9 * 32
// + 1) also shifts by 1, turning 0x80000001 into 2. Sra fills with the sign bit, so 0x80000001 by
// 31 becomes 0xFFFFFFFF.
TEST(CodeGen32Test, ShiftsByAnOperand)
{
	const Operation shl = [](CCodeGen& gen) { gen.Shl(); };
	const Operation srl = [](CCodeGen& gen) { gen.Srl(); };
	const Operation sra = [](CCodeGen& gen) { gen.Sra(); };
	const BinaryCase cases[] = {
	    {"Shl", shl, 0x80000001, 0, {0x80000001}},  {"Shl", shl, 0x80000001, 1, {2}},
	    {"Shl", shl, 0x80000001, 31, {0x80000000}}, {"Shl", shl, 0x80000001, 32, {0x80000001}},
	    {"Shl", shl, 0x80000001, 0x121, {2}},       {"Srl", srl, 0x80000001, 4, {0x08000000}},
	    {"Srl", srl, 0x80000001, 33, {0x40000000}}, {"Sra", sra, 0x80000001, 4, {0xF8000000}},
	    {"Sra", sra, 0x80000001, 31, {0xFFFFFFFF}}, {"Sra", sra, 0x40000000, 30, {1}},
	};
	for(const auto& testCase : cases)
	{
		CheckBinary(testCase);
	}
}

// The high word tells the signed and unsigned products apart: 0xFFFFFFFF squared has the high word
// 0xFFFFFFFE unsigned, but 0 signed, where it is -1 * -1. Signed division rounds toward zero and
// the remainder takes the sign of the dividend, so -7 / 2 gives -3 and -1, while 7 / -2 gives -3
// and 1.
TEST(CodeGen32Test, MultiplyAndDivide)
{
	const Operation multu = [](CCodeGen& gen) { gen.MultUnsigned(); };
	const Operation mult = [](CCodeGen& gen) { gen.MultSigned(); };
	const Operation divu = [](CCodeGen& gen) { gen.DivUnsigned(); };
	const Operation div = [](CCodeGen& gen) { gen.DivSigned(); };
	// Results top first: low word then high word; quotient then remainder.
	const BinaryCase cases[] = {
	    {"MultUnsigned", multu, 0xFFFFFFFF, 0xFFFFFFFF, {1, 0xFFFFFFFE}},
	    {"MultUnsigned", multu, 0x10000, 0x10000, {0, 1}},
	    {"MultUnsigned", multu, 0x80000000, 2, {0, 1}},
	    {"MultSigned", mult, 0xFFFFFFFF, 0xFFFFFFFF, {1, 0}},
	    {"MultSigned", mult, static_cast<uint32_t>(-7), 3, {static_cast<uint32_t>(-21), 0xFFFFFFFF}},
	    {"MultSigned", mult, 0x80000000, 0x80000000, {0, 0x40000000}},
	    {"DivSigned", div, static_cast<uint32_t>(-7), 2, {static_cast<uint32_t>(-3), static_cast<uint32_t>(-1)}},
	    {"DivSigned", div, 7, static_cast<uint32_t>(-2), {static_cast<uint32_t>(-3), 1}},
	    {"DivSigned", div, static_cast<uint32_t>(-8), static_cast<uint32_t>(-1), {8, 0}},
	    {"DivSigned", div, 0x80000000, 1, {0x80000000, 0}},
	    {"DivUnsigned", divu, 0xFFFFFFF9, 2, {0x7FFFFFFC, 1}},
	    {"DivUnsigned", divu, 100, 7, {14, 2}},
	    // The host's faulting cases give defined values instead of a crash:
	    // INT_MIN / -1 wraps, a zero divisor divides by 1.
	    {"DivSigned", div, 0x80000000, 0xFFFFFFFF, {0x80000000, 0}},
	    {"DivSigned", div, static_cast<uint32_t>(-5), 0, {static_cast<uint32_t>(-5), 0}},
	    {"DivUnsigned", divu, 7, 0, {7, 0}},
	};
	for(const auto& testCase : cases)
	{
		CheckBinary(testCase);
	}
}

namespace
{
	// One row of a one-operand table; SignExt is the operation here that turns one word into two.
	struct UnaryCase
	{
		const char* name;
		Operation operation;
		uint32_t value;
		std::vector<uint32_t> expected; // top first
		// False for Not, which refuses an operand that is still a context word; the Failures test
		// checks that refusal.
		bool acceptsRelative;
	};

	// Tries the operand as a constant (shape 0), as a context word (shape 1) and as a context word
	// already loaded into a register (shape 2). The shape number appears in the failure message.
	void CheckUnary(const UnaryCase& testCase)
	{
		for(int shape = 0; shape < 3; shape++)
		{
			// Running this shape for such an operation would throw instead of giving a value to
			// compare.
			if(shape == 1 && !testCase.acceptsRelative)
			{
				continue;
			}
			CodeGenHarness harness;
			TestContext context;
			PushShaped(harness.gen, context, shape == 0 ? SHAPE_CONSTANT : SHAPE_RELATIVE, testCase.value, 0x10);
			if(shape == 2)
			{
				// Moves the top operand into a register before the operation sees it, which is how
				// Not can be tested on a value known only at run time.
				harness.gen.ReduceToRegister();
			}
			testCase.operation(harness.gen);
			for(size_t i = 0; i < testCase.expected.size(); i++)
			{
				harness.gen.PullRelative(0x80 + 4 * static_cast<uint32_t>(i));
			}
			harness.Run(context);
			for(size_t i = 0; i < testCase.expected.size(); i++)
			{
				EXPECT_EQ(testCase.expected[i], context.At(0x80 + 4 * static_cast<uint32_t>(i)))
				    << testCase.name << " of " << std::hex << testCase.value << " shape " << shape;
			}
		}
	}
}

// SignExt leaves the sign word on top of the unchanged value, so 0x80000000 gives 0xFFFFFFFF and
// then 0x80000000. SignExt8 and SignExt16 ignore the bits above their width: 0x1280 has the low
// byte 0x80 and becomes 0xFFFFFF80. LeadingSignBitCount counts the bits after the sign bit that
// repeat it, without the sign bit itself: 31 for 0, 30 for 1, and 15 for 0xFFFF0000.
TEST(CodeGen32Test, OneOperandOperations)
{
	const Operation notOperation = [](CCodeGen& gen) { gen.Not(); };
	const Operation signExt = [](CCodeGen& gen) { gen.SignExt(); };
	const Operation signExt8 = [](CCodeGen& gen) { gen.SignExt8(); };
	const Operation signExt16 = [](CCodeGen& gen) { gen.SignExt16(); };
	const Operation lsbc = [](CCodeGen& gen) { gen.LeadingSignBitCount(); };
	const UnaryCase cases[] = {
	    {"Not", notOperation, 0x0F0F0000, {0xF0F0FFFF}, false},
	    {"SignExt", signExt, 0x80000000, {0xFFFFFFFF, 0x80000000}, true},
	    {"SignExt", signExt, 0x7FFFFFFF, {0, 0x7FFFFFFF}, true},
	    {"SignExt8", signExt8, 0x1280, {0xFFFFFF80}, true},
	    {"SignExt8", signExt8, 0xFF7F, {0x7F}, true},
	    {"SignExt16", signExt16, 0x12348000, {0xFFFF8000}, true},
	    {"SignExt16", signExt16, 0xFFFF7FFF, {0x7FFF}, true},
	    {"LeadingSignBitCount", lsbc, 0, {31}, true},
	    {"LeadingSignBitCount", lsbc, 0xFFFFFFFF, {31}, true},
	    {"LeadingSignBitCount", lsbc, 0x40000000, {0}, true},
	    {"LeadingSignBitCount", lsbc, 1, {30}, true},
	    {"LeadingSignBitCount", lsbc, 0x80000000, {0}, true},
	    {"LeadingSignBitCount", lsbc, 0xFFFF0000, {15}, true},
	    {"ShlConst", [](CCodeGen& gen) { gen.ShlConst(4); }, 0x1234567F, {0x234567F0}, true},
	    {"SrlConst", [](CCodeGen& gen) { gen.SrlConst(31); }, 0x80000000, {1}, true},
	    {"SraConst", [](CCodeGen& gen) { gen.SraConst(8); }, 0x80000000, {0xFF800000}, true},
	    {"SraConst", [](CCodeGen& gen) { gen.SraConst(0); }, 0x80000000, {0x80000000}, true},
	};
	for(const auto& testCase : cases)
	{
		CheckUnary(testCase);
	}
}

// Checks what is generated rather than what it computes; no block here runs its code. An operand
// takes two shadow entries, its kind and then its value, counted from the top: GetAt(0) and
// GetAt(1) describe the top operand, GetAt(2) and GetAt(3) the one below. The byte strings fix
// register choice and encoding too, so a change that is correct but emits different code still
// fails here.
TEST(CodeGen32Test, FoldsAndShortForms)
{
	{
		// A context word plus 0 stays the context word and emits nothing.
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushConstant(0);
		harness.gen.Add();
		EXPECT_TRUE(harness.Bytes().empty());
		EXPECT_EQ(static_cast<uint32_t>(CCodeGen::OPERAND_RELATIVE), harness.gen.m_Shadow.GetAt(0));
		EXPECT_EQ(0x10u, harness.gen.m_Shadow.GetAt(1));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushConstant(0);
		harness.gen.CommutativeOp(CCodeGen::OrOperation);
		// Unlike Add, Or with 0 does emit code: it loads the context word and leaves out the Or
		// itself.
		EXPECT_EQ("8B 45 10", Hex(harness.Bytes()));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushConstant(0);
		harness.gen.CommutativeOp(CCodeGen::AndOperation);
		// The same load as in the Or case, followed by the And. A zero mask is not turned into a
		// constant 0.
		EXPECT_EQ("8B 45 10 83 E0 00", Hex(harness.Bytes()));
	}
	{
		// Two equal constants load 1 into a register.
		CodeGenHarness harness;
		harness.gen.PushConstant(4);
		harness.gen.PushConstant(4);
		harness.gen.Cmp(CCodeGen::CONDITION_EQUAL);
		EXPECT_EQ("B8 01 00 00 00", Hex(harness.Bytes()));
		EXPECT_EQ(static_cast<uint32_t>(CCodeGen::OPERAND_REGISTER), harness.gen.m_Shadow.GetAt(0));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(1);
		harness.gen.PushConstant(2);
		harness.gen.Cmp(CCodeGen::CONDITION_BELOW);
		// BELOW on two constants is folded fully: 1 < 2 leaves the constant 1 and no code, where
		// EQUAL above needs a register for its answer.
		EXPECT_TRUE(harness.Bytes().empty());
		EXPECT_EQ(static_cast<uint32_t>(CCodeGen::OPERAND_CONSTANT), harness.gen.m_Shadow.GetAt(0));
		EXPECT_EQ(1u, harness.gen.m_Shadow.GetAt(1));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushConstant(5);
		harness.gen.Cmp(CCodeGen::CONDITION_LESS);
		// LESS loads both operands before it compares them.
		EXPECT_EQ("8B 45 10 B9 05 00 00 00 3B C1 0F 9C C2 0F B6 D2", Hex(harness.Bytes()));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushConstant(5);
		harness.gen.Cmp(CCodeGen::CONDITION_EQUAL);
		// EQUAL compares the context word with the constant in place, which takes 10 bytes against
		// the 16 of LESS.
		EXPECT_EQ("83 7D 10 05 0F 94 C0 0F B6 C0", Hex(harness.Bytes()));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(0x10000);
		harness.gen.PushConstant(0x10000);
		harness.gen.MultUnsigned();
		EXPECT_TRUE(harness.Bytes().empty());
		// 0x10000 * 0x10000 is 2^32, so the low word on top is 0 and the high word below it is 1.
		EXPECT_EQ(0u, harness.gen.m_Shadow.GetAt(1));
		EXPECT_EQ(1u, harness.gen.m_Shadow.GetAt(3));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(static_cast<uint32_t>(-7));
		harness.gen.PushConstant(2);
		harness.gen.DivSigned();
		// The folded division rounds as the generated one does: quotient -3 on top, remainder -1
		// below.
		EXPECT_EQ(static_cast<uint32_t>(-3), harness.gen.m_Shadow.GetAt(1));
		EXPECT_EQ(static_cast<uint32_t>(-1), harness.gen.m_Shadow.GetAt(3));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(0x80000000);
		harness.gen.SignExt();
		// The sign word is on top and the original value below it, the same order the generated
		// code gives.
		EXPECT_EQ(0xFFFFFFFFu, harness.gen.m_Shadow.GetAt(1));
		EXPECT_EQ(0x80000000u, harness.gen.m_Shadow.GetAt(3));
	}
	{
		// Folding the host's faulting divisions at compile time does not trap.
		CodeGenHarness harness;
		harness.gen.PushConstant(0x80000000);
		harness.gen.PushConstant(0xFFFFFFFF);
		harness.gen.DivSigned();
		harness.gen.PushConstant(1);
		harness.gen.PushConstant(0);
		harness.gen.DivUnsigned();
		// Each division leaves two operands of two entries each, and nothing is pulled, so the two
		// divisions add up to 8.
		EXPECT_EQ(8u, harness.gen.m_Shadow.GetCount());
	}
}

TEST(CodeGen32Test, ShiftOfAContextWordWritesACopy)
{
	// The register of a shifted operand that is still named elsewhere is copied first.
	CodeGenHarness harness;
	harness.gen.PushRelative(0x10);
	harness.gen.ReduceToRegister();
	// Names the register that the load above took, so both operands now stand for the same one.
	// This relies on the first allocation in a new generator being register 0.
	harness.gen.PushRegister(0);
	harness.gen.ShlConst(4);
	harness.gen.PullRelative(0x80);
	harness.gen.PullRelative(0x84);
	TestContext context;
	context.At(0x10) = 0x11;
	harness.Run(context);
	// The top operand is the shifted one: 0x11 << 4 is 0x110. Shifting the shared register in
	// place would make the word at 0x84 read 0x110 as well.
	EXPECT_EQ(0x110u, context.At(0x80));
	EXPECT_EQ(0x11u, context.At(0x84));
}

namespace
{
	// Two windows like the EE kernel's, and a third that overlaps the
	// second: where both hold a value, the earlier one decides.
	const VALUEWINDOW g_windows[] = {
	    {0x70000000, 0x70003FFF, 0U - 0x6E000000},
	    {0x30100000, 0x31FFFFFF, 0U - 0x30000000},
	    {0x30000000, 0x3FFFFFFF, 0x10},
	};
	// Applied when no window holds the value: 0x80123456 becomes 0x00123456. A value mapped by a
	// window is not masked, as 0x3FFFFFFF shows by becoming 0x4000000F.
	const uint32_t WINDOW_MASK = 0x1FFFFFFF;

	// Input and expected result, mostly at the edges of the windows, whose ends are both
	// inclusive. The third number of a window is added with wrap-around, so 0x70000000 becomes
	// 0x02000000. 0x30100000 lies in the second and third windows and the second decides, giving
	// 0x00100000; 0x300FFFFF lies just below the second, so the third adds 0x10 and gives
	// 0x3010000F.
	const std::pair<uint32_t, uint32_t> g_windowCases[] = {
	    {0x70000000, 0x02000000}, {0x70003FFF, 0x02003FFF}, {0x70004000, 0x10004000}, {0x6FFFFFFF, 0x0FFFFFFF},
	    {0x30100000, 0x00100000}, {0x31FFFFFF, 0x01FFFFFF}, {0x300FFFFF, 0x3010000F}, {0x32000000, 0x32000010},
	    {0x3FFFFFFF, 0x4000000F}, {0x40000000, 0x00000000}, {0x80123456, 0x00123456}, {0x90000000, 0x10000000},
	    {0xFFFFFFFF, 0x1FFFFFFF}, {0x00000000, 0x00000000},
	};
}

// Holds the plain function MapWindowsValue and the code generated by MapWindows to one table, so
// the two can't drift apart.
TEST(CodeGen32Test, MapWindows)
{
	enum SHAPE
	{
		CONSTANT,
		RELATIVE,
		REGISTER,
		SHARED_REGISTER,
		// The operand is pushed, mapped and stored between BeginIf and EndIf.
		IN_IF_BLOCK,
	};
	for(const auto& testCase : g_windowCases)
	{
		EXPECT_EQ(testCase.second, CCodeGen::MapWindowsValue(g_windows, 3, WINDOW_MASK, testCase.first))
		    << std::hex << testCase.first;
		for(SHAPE shape : {CONSTANT, RELATIVE, REGISTER, SHARED_REGISTER, IN_IF_BLOCK})
		{
			CodeGenHarness harness;
			CCodeGen& gen = harness.gen;
			TestContext context;
			context.At(0x10) = testCase.first;
			if(shape == IN_IF_BLOCK)
			{
				// The block is opened before the operand is pushed and closed after the result is
				// pulled, so the mapping starts and ends inside it.
				gen.PushRelative(0x14);
				gen.BeginIf(true);
			}
			if(shape == CONSTANT)
			{
				gen.PushConstant(testCase.first);
			}
			else
			{
				gen.PushRelative(0x10);
			}
			if(shape == REGISTER || shape == SHARED_REGISTER)
			{
				gen.ReduceToRegister();
			}
			if(shape == SHARED_REGISTER)
			{
				// The register stays named below: the result must be a copy.
				gen.PushRegister(0);
			}
			gen.MapWindows(g_windows, 3, WINDOW_MASK);
			gen.PullRelative(0x80);
			if(shape == SHARED_REGISTER)
			{
				// The operand below the result comes off second and must still hold the unmapped
				// input.
				gen.PullRelative(0x84);
			}
			if(shape == IN_IF_BLOCK)
			{
				gen.EndIf();
			}
			EXPECT_EQ(0u, gen.m_Shadow.GetCount());
			for(unsigned int r = 0; r < CCodeGen::MAX_REGISTERS; r++)
			{
				EXPECT_FALSE(gen.IsRegisterAllocated(r)) << "leaks register " << r;
			}
			harness.Run(context);
			EXPECT_EQ(testCase.second, context.At(0x80)) << std::hex << testCase.first << " shape " << shape;
			if(shape == SHARED_REGISTER)
			{
				EXPECT_EQ(testCase.first, context.At(0x84)) << std::hex << testCase.first;
			}
		}
	}
}

// With no windows, a null table is accepted and the mapping must emit exactly the bytes of an And
// with the mask, with no leftover range checks.
TEST(CodeGen32Test, MapWindowsWithoutWindowsIsAMask)
{
	CodeGenHarness windows;
	windows.gen.PushRelative(0x10);
	windows.gen.MapWindows(nullptr, 0, WINDOW_MASK);
	CodeGenHarness mask;
	mask.gen.PushRelative(0x10);
	mask.gen.PushConstant(WINDOW_MASK);
	mask.gen.CommutativeOp(CCodeGen::AndOperation);
	EXPECT_EQ(Hex(mask.Bytes()), Hex(windows.Bytes()));
	EXPECT_EQ(0x00123456u, CCodeGen::MapWindowsValue(nullptr, 0, WINDOW_MASK, 0xA0123456));
}

// Each block sets up a state an operation can't handle and expects it to throw with this text. An
// operation that needs particular registers reports that they are taken; it does not move their
// contents elsewhere. Callers therefore have to free those registers first.
TEST(CodeGen32Test, Failures)
{
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.ReduceToRegister();
		harness.gen.PushRelative(0x14);
		harness.gen.PushConstant(3);
		// One live register is enough to block the multiplication, since the x86 widening multiply
		// works in EAX and EDX.
		EXPECT_EQ("Needed registers are allocated.", ErrorText([&] { harness.gen.MultSigned(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.ReduceToRegister();
		harness.gen.PushRelative(0x10);
		harness.gen.ReduceToRegister(); // ECX
		harness.gen.PushRelative(0x14);
		harness.gen.PushRelative(0x18);
		// A shift by a count known only at run time needs that count in CL on x86, and the second
		// load has taken ECX.
		EXPECT_EQ("Needed registers are allocated.", ErrorText([&] { harness.gen.Shl(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.ReduceToRegister();
		harness.gen.PushRelative(0x14);
		harness.gen.PushRelative(0x18);
		EXPECT_EQ("Needed registers are allocated.", ErrorText([&] { harness.gen.DivUnsigned(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(1);
		harness.gen.PushConstant(2);
		// Two constants must be folded, and CommutativeOp has no folding for the Add row; Add() is
		// the way to add them.
		EXPECT_EQ("Not Implemented.", ErrorText([&] { harness.gen.CommutativeOp(CCodeGen::AddOperation); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		// This is why the Not row in OneOperandOperations has acceptsRelative set to false.
		EXPECT_EQ("Unhandled case.", ErrorText([&] { harness.gen.Not(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.FpPushSingle(0x10);
		harness.gen.PushConstant(1);
		// A floating-point operand below an integer one is not a pair Sub can take.
		EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.Sub(); }));
	}
	{
		// Byte forms only exist for EAX to EBX.
		CodeGenHarness harness;
		// Each load takes another register, so the fifth, one past the four with byte forms, is
		// the operand on top when SignExt8 runs.
		for(int i = 0; i < 5; i++)
		{
			harness.gen.PushRelative(0x10);
			harness.gen.ReduceToRegister();
		}
		EXPECT_EQ("Unsupported byte register index.", ErrorText([&] { harness.gen.SignExt8(); }));
	}
}
