/*
 * Runs the code generator's 64-bit operations, whose values are pairs of 32-bit words with the low
 * word pushed first and the high word on top. PushPair lays out an operand in one of several mixes
 * of constant, context word and register; RunPairOperation then applies the operation, pulls the
 * result words into the context, runs the code and returns them. Results come back top first, so
 * the high word leads, and TopFirst puts expected values in the same order. The last two tests
 * look at the shadow stack, the emitted bytes and the error texts directly.
 */
#include <gtest/gtest.h>
#include "CodeGenTestUtils.h"

namespace
{
	typedef std::function<void(CCodeGen&)> Operation;

	// How the two words of a pair are pushed.
	enum PairShape
	{
		PAIR_CONSTANT,
		PAIR_RELATIVE,
		PAIR_RELATIVE_LO, // lo in the context, hi a constant
		PAIR_CONSTANT_LO, // lo a constant, hi in the context
		PAIR_REGISTER,    // both words already in registers
	};

	// Used for the first operand of the two-operand tables and for the shifts by a constant. The
	// second operand gets a shorter list chosen by each test.
	const PairShape g_allPairShapes[] = {PAIR_CONSTANT, PAIR_RELATIVE, PAIR_RELATIVE_LO, PAIR_CONSTANT_LO,
	                                     PAIR_REGISTER};

	// Splits the value and pushes its low word, then its high word. A word kept in the context
	// goes to offset (low) or offset + 4 (high), so a pair covers eight bytes from offset:
	// 0x0000000180000001 at 0x10 puts 0x80000001 at 0x10 and 1 at 0x14.
	void PushPair(CCodeGen& gen, TestContext& context, PairShape shape, uint64_t value, uint32_t offset)
	{
		auto lo = static_cast<uint32_t>(value);
		auto hi = static_cast<uint32_t>(value >> 32);
		switch(shape)
		{
		case PAIR_CONSTANT:
			PushShaped(gen, context, SHAPE_CONSTANT, lo, offset);
			PushShaped(gen, context, SHAPE_CONSTANT, hi, offset + 4);
			break;
		case PAIR_RELATIVE:
			PushShaped(gen, context, SHAPE_RELATIVE, lo, offset);
			PushShaped(gen, context, SHAPE_RELATIVE, hi, offset + 4);
			break;
		case PAIR_RELATIVE_LO:
			PushShaped(gen, context, SHAPE_RELATIVE, lo, offset);
			PushShaped(gen, context, SHAPE_CONSTANT, hi, offset + 4);
			break;
		case PAIR_CONSTANT_LO:
			PushShaped(gen, context, SHAPE_CONSTANT, lo, offset);
			PushShaped(gen, context, SHAPE_RELATIVE, hi, offset + 4);
			break;
		case PAIR_REGISTER:
			PushShaped(gen, context, SHAPE_RELATIVE, lo, offset);
			// ReduceToRegister works on the top operand, so the low word has to be loaded before
			// the high word is pushed over it.
			gen.ReduceToRegister();
			PushShaped(gen, context, SHAPE_RELATIVE, hi, offset + 4);
			gen.ReduceToRegister();
			break;
		}
	}

	// Runs the operation and reads back its words (top first).
	std::vector<uint32_t> RunPairOperation(const Operation& operation, size_t resultWords,
	                                       const std::function<void(CCodeGen&, TestContext&)>& push)
	{
		CodeGenHarness harness;
		TestContext context;
		// The callback pushes the operands, and sets the context words they refer to, before the
		// code is generated and run.
		push(harness.gen, context);
		operation(harness.gen);
		// The stores are generated here, before Run, and each takes the current top: a 64-bit
		// result puts its high word at 0x80 and its low word at 0x84.
		for(uint32_t i = 0; i < resultWords; i++)
		{
			harness.gen.PullRelative(0x80 + 4 * i);
		}
		// A wrong resultWords, or an operand the operation left behind, shows up here rather than
		// as a puzzling value.
		EXPECT_EQ(0u, harness.gen.m_Shadow.GetCount());
		harness.Run(context);
		std::vector<uint32_t> result;
		for(uint32_t i = 0; i < resultWords; i++)
		{
			result.push_back(context.At(0x80 + 4 * i));
		}
		return result;
	}

	// The high word goes first because it is on top of the stack: 0x0000000200000000 gives {2, 0}.
	std::vector<uint32_t> TopFirst(uint64_t value)
	{
		return {static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)};
	}

	// One row of a two-operand table: a is pushed before b, so Sub64 computes a - b. The length of
	// expected is the number of words pulled, two for arithmetic and one for a compare.
	struct PairCase
	{
		const char* name;
		Operation operation;
		uint64_t a;
		uint64_t b;
		std::vector<uint32_t> expected;
	};

	// Runs the row for each of the five shapes of a combined with each listed shape of b. Neither
	// caller lists PAIR_REGISTER for b: with a in registers too, four would be taken before the
	// operation asked for one of its own.
	void CheckPairs(const PairCase& testCase, std::initializer_list<PairShape> bShapes)
	{
		for(auto aShape : g_allPairShapes)
		{
			for(auto bShape : bShapes)
			{
				auto result = RunPairOperation(testCase.operation, testCase.expected.size(),
				                               [&](CCodeGen& gen, TestContext& context)
				                               {
					                               // a covers 0x10 to 0x17 and b 0x20 to 0x27, so they
					                               // overlap neither each other nor the results from
					                               // 0x80.
					                               PushPair(gen, context, aShape, testCase.a, 0x10);
					                               PushPair(gen, context, bShape, testCase.b, 0x20);
				                               });
				EXPECT_EQ(testCase.expected, result) << testCase.name << " " << std::hex << testCase.a << ", "
				                                     << testCase.b << " shapes " << aShape << ", " << bShape;
			}
		}
	}
}

// The rows check that carry and borrow cross from the low word to the high one. In
// 0x00000001FFFFFFFF + 1 the low word wraps to 0 and its carry makes the high word 2; in
// 0x0000000100000000 - 1 the borrow empties the high word. A carry out of the high word is
// dropped, so all ones plus 1 is 0.
TEST(CodeGen64Test, AddSubtractAnd)
{
	const Operation add = [](CCodeGen& gen) { gen.Add64(); };
	const Operation sub = [](CCodeGen& gen) { gen.Sub64(); };
	const Operation andOperation = [](CCodeGen& gen) { gen.And64(); };
	const PairCase cases[] = {
	    {"Add64", add, 0x00000001FFFFFFFF, 1, TopFirst(0x0000000200000000)},
	    {"Add64", add, 0xFFFFFFFFFFFFFFFF, 1, TopFirst(0)},
	    {"Add64", add, 0x123456789ABCDEF0, 0, TopFirst(0x123456789ABCDEF0)},
	    {"Add64", add, 0, 0x123456789ABCDEF0, TopFirst(0x123456789ABCDEF0)},
	    {"Add64", add, 0x123456789ABCDEF0, 0x8000000080000000, TopFirst(0x923456791ABCDEF0)},
	    {"Sub64", sub, 0x0000000100000000, 1, TopFirst(0x00000000FFFFFFFF)},
	    {"Sub64", sub, 0, 1, TopFirst(0xFFFFFFFFFFFFFFFF)},
	    {"Sub64", sub, 0x123456789ABCDEF0, 0x123456789ABCDEF0, TopFirst(0)},
	    {"And64", andOperation, 0xFF00FF00F0F0F0F0, 0x0FF00FF0FFFF0000, TopFirst(0x0F000F00F0F00000)},
	    {"And64", andOperation, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000000, TopFirst(0xFFFFFFFF00000000)},
	};
	for(const auto& testCase : cases)
	{
		// The mixed shape gives b a constant high word and a low word from the context, so a
		// shortcut for a constant word has to work for one half of the pair alone.
		CheckPairs(testCase, {PAIR_CONSTANT, PAIR_RELATIVE, PAIR_RELATIVE_LO});
	}
}

// The high words decide unless they are equal, and only they carry a sign. 5 is BELOW
// 0x0000000100000003 although its low word is larger, and 0xFFFFFFFF00000000 is LESS than 0 but
// not BELOW it. With equal high words the low words compare as unsigned, even for the signed
// conditions.
TEST(CodeGen64Test, Compares)
{
	const Operation equal = [](CCodeGen& gen) { gen.Cmp64(CCodeGen::CONDITION_EQUAL); };
	const Operation below = [](CCodeGen& gen) { gen.Cmp64(CCodeGen::CONDITION_BELOW); };
	const Operation less = [](CCodeGen& gen) { gen.Cmp64(CCodeGen::CONDITION_LESS); };
	const Operation lessOrEqual = [](CCodeGen& gen) { gen.Cmp64(CCodeGen::CONDITION_LESS_OR_EQUAL); };
	const PairCase cases[] = {
	    {"EQUAL", equal, 0x0000000000000005, 0x0000000000000005, {1}},
	    {"EQUAL", equal, 0x0000000100000005, 0x0000000000000005, {0}},
	    {"EQUAL", equal, 0x0000000000000005, 0x0000000000000006, {0}},
	    {"BELOW", below, 0x0000000000000005, 0x0000000100000003, {1}},
	    {"BELOW", below, 0x0000000100000005, 0x0000000100000003, {0}},
	    {"BELOW", below, 0x0000000100000003, 0x0000000100000005, {1}},
	    {"BELOW", below, 0xFFFFFFFF00000000, 0x0000000000000000, {0}},
	    {"BELOW", below, 0x0000000100000005, 0x0000000100000005, {0}},
	    {"LESS", less, 0xFFFFFFFF00000000, 0x0000000000000000, {1}},
	    {"LESS", less, 0x00000000FFFFFFFF, 0x0000000100000000, {1}},
	    {"LESS", less, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE, {0}},
	    {"LESS", less, 0x0000000000000001, 0xFFFFFFFFFFFFFFFF, {0}},
	    {"LESS_OR_EQUAL", lessOrEqual, 0x1234567800000009, 0x1234567800000009, {1}},
	    {"LESS_OR_EQUAL", lessOrEqual, 0x0000000000000001, 0x0000000000000000, {0}},
	    {"LESS_OR_EQUAL", lessOrEqual, 0x8000000000000000, 0x7FFFFFFF00000000, {1}},
	};
	for(const auto& testCase : cases)
	{
		// The mix is the other way round from the arithmetic test: b has a constant low word and a
		// high word from the context.
		CheckPairs(testCase, {PAIR_CONSTANT, PAIR_RELATIVE, PAIR_CONSTANT_LO});
	}
}

// The count is taken modulo 64: 64 leaves the value unchanged and 65 shifts by 1. x86 shifts of
// 32-bit registers use only five bits of the count, so bit 5 needs handling of its own; the counts
// 32, 33, 36 and 63 check that bits move into the other word. Shifting 0x0000000180000001 left by
// 33 keeps only its lowest bit, which becomes bit 33.
TEST(CodeGen64Test, ShiftsByAnOperand)
{
	struct Case
	{
		bool left;
		uint64_t value;
		uint32_t count;
		uint64_t expected;
	};
	const Case cases[] = {
	    {true, 0x0000000180000001, 0, 0x0000000180000001},   {true, 0x0000000180000001, 1, 0x0000000300000002},
	    {true, 0x0000000180000001, 32, 0x8000000100000000},  {true, 0x0000000180000001, 33, 0x0000000200000000},
	    {true, 0x0000000180000001, 63, 0x8000000000000000},  {true, 0x0000000180000001, 64, 0x0000000180000001},
	    {true, 0x0000000180000001, 65, 0x0000000300000002},  {false, 0x8000000100000003, 1, 0x4000000080000001},
	    {false, 0x8000000100000003, 32, 0x0000000080000001}, {false, 0x8000000100000003, 36, 0x0000000008000000},
	    {false, 0x8000000100000003, 63, 0x0000000000000001}, {false, 0x8000000100000003, 64, 0x8000000100000003},
	};
	for(const auto& testCase : cases)
	{
		// Holds testCase by reference, which is fine because the operation is used only within
		// this pass of the loop.
		Operation operation = [&](CCodeGen& gen)
		{
			if(testCase.left)
			{
				gen.Shl64();
			}
			else
			{
				gen.Srl64();
			}
		};
		for(auto pairShape : {PAIR_CONSTANT, PAIR_RELATIVE, PAIR_REGISTER})
		{
			for(auto countShape : {SHAPE_CONSTANT, SHAPE_RELATIVE})
			{
				auto result = RunPairOperation(operation, 2,
				                               [&](CCodeGen& gen, TestContext& context)
				                               {
					                               // The value is a pair but the count is a single word
					                               // on top of it, at 0x30, past the end of the pair.
					                               PushPair(gen, context, pairShape, testCase.value, 0x10);
					                               PushShaped(gen, context, countShape, testCase.count, 0x30);
				                               });
				EXPECT_EQ(TopFirst(testCase.expected), result)
				    << (testCase.left ? "Shl64 " : "Srl64 ") << std::hex << testCase.value << " by " << std::dec
				    << testCase.count << " shapes " << pairShape << ", " << countShape;
			}
		}
	}
}

// The amounts fall into groups that move the words differently: 0, below 32, exactly 32, where one
// word simply takes the other's place, and above 32. Sra64Const fills the vacated bits with the
// sign, so 0x8000000100000003 by 36 gives 0xFFFFFFFFF8000000, where a logical shift would give
// 0x0000000008000000.
TEST(CodeGen64Test, ShiftsByAConstant)
{
	struct Case
	{
		const char* name;
		// A member pointer lets the three shift methods share one table and one loop; it is called
		// on the generator that RunPairOperation creates.
		void (CCodeGen::*operation)(uint8_t);
		uint64_t value;
		uint8_t amount;
		uint64_t expected;
	};
	const Case cases[] = {
	    {"Shl64Const", &CCodeGen::Shl64Const, 0x0000000180000001, 0, 0x0000000180000001},
	    {"Shl64Const", &CCodeGen::Shl64Const, 0x0000000180000001, 4, 0x0000001800000010},
	    {"Shl64Const", &CCodeGen::Shl64Const, 0x0000000180000001, 31, 0xC000000080000000},
	    {"Shl64Const", &CCodeGen::Shl64Const, 0x0000000180000001, 32, 0x8000000100000000},
	    {"Shl64Const", &CCodeGen::Shl64Const, 0x0000000180000001, 33, 0x0000000200000000},
	    {"Shl64Const", &CCodeGen::Shl64Const, 0x0000000180000001, 63, 0x8000000000000000},
	    {"Srl64Const", &CCodeGen::Srl64Const, 0x8000000100000003, 0, 0x8000000100000003},
	    {"Srl64Const", &CCodeGen::Srl64Const, 0x8000000100000003, 4, 0x0800000010000000},
	    {"Srl64Const", &CCodeGen::Srl64Const, 0x8000000100000003, 32, 0x0000000080000001},
	    {"Srl64Const", &CCodeGen::Srl64Const, 0x8000000100000003, 33, 0x0000000040000000},
	    {"Srl64Const", &CCodeGen::Srl64Const, 0x8000000100000003, 63, 0x0000000000000001},
	    {"Sra64Const", &CCodeGen::Sra64Const, 0x8000000100000003, 0, 0x8000000100000003},
	    {"Sra64Const", &CCodeGen::Sra64Const, 0x8000000100000003, 4, 0xF800000010000000},
	    {"Sra64Const", &CCodeGen::Sra64Const, 0x8000000100000003, 32, 0xFFFFFFFF80000001},
	    {"Sra64Const", &CCodeGen::Sra64Const, 0x8000000100000003, 36, 0xFFFFFFFFF8000000},
	    {"Sra64Const", &CCodeGen::Sra64Const, 0x8000000100000003, 63, 0xFFFFFFFFFFFFFFFF},
	    {"Sra64Const", &CCodeGen::Sra64Const, 0x4000000000000000, 62, 0x0000000000000001},
	};
	for(const auto& testCase : cases)
	{
		for(auto shape : g_allPairShapes)
		{
			auto result = RunPairOperation([&](CCodeGen& gen) { (gen.*testCase.operation)(testCase.amount); }, 2,
			                               [&](CCodeGen& gen, TestContext& context)
			                               { PushPair(gen, context, shape, testCase.value, 0x10); });
			// The amount is converted to int because a stream prints a uint8_t as a character.
			EXPECT_EQ(TopFirst(testCase.expected), result)
			    << testCase.name << " " << std::hex << testCase.value << " by " << std::dec << int(testCase.amount)
			    << " shape " << shape;
		}
	}
}

// Checks the shortcuts by what is on the shadow stack and in the code buffer, without running
// anything. GetAt(0) and GetAt(1) are the kind and value of the high word on top; GetAt(2) and
// GetAt(3) are those of the low word.
TEST(CodeGen64Test, ShortForms)
{
	{
		// A context pair plus the constant pair (0, 0) is the context pair again.
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushRelative(0x14);
		harness.gen.PushConstant(0);
		harness.gen.PushConstant(0);
		harness.gen.Add64();
		EXPECT_TRUE(harness.Bytes().empty());
		EXPECT_EQ(4u, harness.gen.m_Shadow.GetCount());
		// The high word at 0x14 is still on top, with the low word at 0x10 below it.
		EXPECT_EQ(0x14u, harness.gen.m_Shadow.GetAt(1));
		EXPECT_EQ(0x10u, harness.gen.m_Shadow.GetAt(3));
	}
	{
		// Equal constant high words leave one 32-bit compare of the low words.
		CodeGenHarness harness;
		// This is the pair with its low word at 0x10 and high word 7, against the pair with low
		// word 5 and high word 7. Only the low words are left to compare, so the bytes are those
		// CodeGen32Test expects for comparing the word at 0x10 with 5.
		harness.gen.PushRelative(0x10);
		harness.gen.PushConstant(7);
		harness.gen.PushConstant(5);
		harness.gen.PushConstant(7);
		harness.gen.Cmp64Equal();
		EXPECT_EQ("83 7D 10 05 0F 94 C0 0F B6 C0", Hex(harness.Bytes()));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushRelative(0x14);
		harness.gen.Shl64Const(32);
		// A left shift by 32 empties the low word, which must be the known constant 0 so that
		// later operations can fold it.
		EXPECT_EQ(static_cast<uint32_t>(CCodeGen::OPERAND_CONSTANT), harness.gen.m_Shadow.GetAt(2));
		EXPECT_EQ(0u, harness.gen.m_Shadow.GetAt(3));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushRelative(0x14);
		harness.gen.Srl64Const(32);
		// A right shift by 32 empties the high word instead, so the constant 0 is on top.
		EXPECT_EQ(static_cast<uint32_t>(CCodeGen::OPERAND_CONSTANT), harness.gen.m_Shadow.GetAt(0));
		EXPECT_EQ(0u, harness.gen.m_Shadow.GetAt(1));
	}
}

TEST(CodeGen64Test, Failures)
{
	{
		// A word of a kind the operation table has no form for is refused, not skipped.
		CodeGenHarness harness;
		EXPECT_EQ(
		    "Unsupported operand type.",
		    ErrorText([&]
		              { harness.gen.ApplyOperation(CCodeGen::OPERAND_FP_RELATIVE, 0x10, 0, CCodeGen::AddOperation); }));
		// The refusal comes before any bytes are written, so no half-finished instruction is left
		// in the buffer.
		EXPECT_TRUE(harness.Bytes().empty());
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.ReduceToRegister();
		harness.gen.PushRelative(0x10);
		harness.gen.ReduceToRegister(); // ECX
		// Low word, high word and count. Shl64 needs ECX for a count known only at run time, but
		// the second load above still holds it.
		harness.gen.PushRelative(0x14);
		harness.gen.PushRelative(0x18);
		harness.gen.PushRelative(0x1C);
		EXPECT_EQ("Needed registers are allocated.", ErrorText([&] { harness.gen.Shl64(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.PushRelative(0x14);
		harness.gen.PushRelative(0x18);
		harness.gen.PushRelative(0x1C);
		// Cmp64 refuses GREATER, which the 32-bit Cmp accepts; the Compares test above covers the
		// conditions it is known to take.
		EXPECT_EQ("(plain exception)", ErrorText([&] { harness.gen.Cmp64(CCodeGen::CONDITION_GREATER); }));
	}
}
