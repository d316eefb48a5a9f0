/*
 * Tests the generator's integer core and CBlockRunner in two ways: by the exact x86 bytes that
 * calls emit, and by running a block on a TestContext and reading its words back. Operands wait on
 * a shadow stack while code is generated, so PushRelative emits nothing until a later call
 * consumes its operand, and pulls store values in reverse push order. The runner tests cover host
 * functions that throw while a block is running, and the registers that Run must hand back to its
 * caller intact.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include "CodeGenTestUtils.h"
#include "codegen/BlockRunner.h"

TEST(CodeGenCoreTest, PullRelativeOfConstants)
{
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(0);
		harness.gen.PullRelative(0x10);
		// XOR EAX, EAX takes two bytes where MOV with an immediate takes five, so zero has its own
		// form. The store is MOV [EBP+0x10], EAX, with EBP as the base of the context.
		EXPECT_EQ("31 C0 89 45 10", Hex(harness.Bytes()));
		EXPECT_FALSE(harness.gen.IsRegisterAllocated(0));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(0x12345678);
		harness.gen.PullRelative(0x10);
		EXPECT_EQ("B8 78 56 34 12 89 45 10", Hex(harness.Bytes()));
		EXPECT_FALSE(harness.gen.IsRegisterAllocated(0));
	}
}

TEST(CodeGenCoreTest, PullRelativeCopiesAContextWord)
{
	CodeGenHarness harness;
	harness.gen.PushRelative(0x10);
	harness.gen.PullRelative(0x200);
	// Offset 0x10 fits a signed 8-bit displacement. 0x200 is above 127, so the store uses the
	// longer form with a 32-bit displacement.
	EXPECT_EQ("8B 45 10 89 85 00 02 00 00", Hex(harness.Bytes()));

	TestContext context;
	context.At(0x10) = 0xCAFEBABE;
	harness.Run(context);
	EXPECT_EQ(0xCAFEBABEu, context.At(0x200));
}

namespace
{
	uint32_t g_lastArguments[3];

	// Each small argument lands in its own decimal digit, so a wrong order shows in the result: 1,
	// 2, 3 gives 123, while the reverse would give 321.
	uint32_t ThreeArguments(uint32_t a, uint32_t b, uint32_t c)
	{
		g_lastArguments[0] = a;
		g_lastArguments[1] = b;
		g_lastArguments[2] = c;
		return a * 100 + b * 10 + c;
	}

	uint32_t g_calls = 0;

	void NoArguments()
	{
		g_calls++;
	}
}

TEST(CodeGenCoreTest, CallPushesArgumentsInReverseAndCleansUp)
{
	CodeGenHarness harness;
	harness.gen.PushConstant(1);
	harness.gen.PushConstant(2);
	harness.gen.PushConstant(3);
	// The operand pushed first becomes the first parameter. Passing true keeps the return value,
	// which stays in EAX as a new operand on the shadow stack.
	harness.gen.Call(reinterpret_cast<const void*>(&ThreeArguments), 3, true);
	uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ThreeArguments));
	// PUSH imm32 (0x68) for 3, 2 and 1, because the C convention wants the first argument at the
	// lowest address. Then comes MOV EAX (0xB8) with the function address, which the loop appends
	// low byte first.
	std::vector<uint8_t> expected = {0x68, 3, 0, 0, 0, 0x68, 2, 0, 0, 0, 0x68, 1, 0, 0, 0, 0xB8};
	for(int i = 0; i < 4; i++)
	{
		expected.push_back(static_cast<uint8_t>(address >> (8 * i)));
	}
	// CALL EAX, then ADD ESP, 12: the caller removes the three 4-byte arguments. Without this the
	// stack pointer would be off by 12 after the call.
	expected.insert(expected.end(), {0xFF, 0xD0, 0x83, 0xC4, 0x0C});
	EXPECT_EQ(Hex(expected), Hex(harness.Bytes()));
	EXPECT_TRUE(harness.gen.IsRegisterAllocated(0));

	harness.gen.PullRelative(0x20);
	TestContext context;
	harness.Run(context);
	EXPECT_EQ(123u, context.At(0x20));
}

TEST(CodeGenCoreTest, CallWithoutArgumentsHasNoStackAdjustment)
{
	CodeGenHarness harness;
	harness.gen.Call(reinterpret_cast<const void*>(&NoArguments), 0, false);
	auto bytes = harness.Bytes();
	// Five bytes of MOV EAX, imm32 plus two of CALL EAX. An ADD ESP would make the block longer.
	ASSERT_EQ(7u, bytes.size());
	EXPECT_EQ(0xB8, bytes[0]);
	EXPECT_EQ("FF D0", Hex({bytes[5], bytes[6]}));
	EXPECT_FALSE(harness.gen.IsRegisterAllocated(0));

	TestContext context;
	g_calls = 0;
	harness.Run(context);
	EXPECT_EQ(1u, g_calls);
}

TEST(CodeGenCoreTest, CallMovesLiveVolatileRegisters)
{
	CodeGenHarness harness;
	harness.gen.PushRelative(0x10);
	// A C function may overwrite EAX and ECX. Values live in them have to move to registers the
	// callee preserves before the call, or the two last pulls would store garbage.
	harness.gen.ReduceToRegister(); // EAX
	harness.gen.PushRelative(0x14);
	harness.gen.ReduceToRegister(); // ECX
	harness.gen.PushRelative(0x30);
	harness.gen.PushRelative(0x34);
	harness.gen.PushRelative(0x38);
	harness.gen.Call(reinterpret_cast<const void*>(&ThreeArguments), 3, true);
	// EAX went to EBX and ECX to ESI; the result is in EAX.
	EXPECT_TRUE(harness.gen.IsRegisterAllocated(3));
	// This index is the generator's own numbering: 4 is ESI here, while 4 in an x86 encoding is
	// ESP.
	EXPECT_TRUE(harness.gen.IsRegisterAllocated(4));
	EXPECT_FALSE(harness.gen.IsRegisterAllocated(1));
	// The call result is on top and goes to 0x40 (4, 5, 6 gives 456), followed by the word from
	// 0x14 and then the word from 0x10.
	harness.gen.PullRelative(0x40);
	harness.gen.PullRelative(0x44);
	harness.gen.PullRelative(0x48);

	TestContext context;
	context.At(0x10) = 0x1111;
	context.At(0x14) = 0x2222;
	context.At(0x30) = 4;
	context.At(0x34) = 5;
	context.At(0x38) = 6;
	harness.Run(context);
	EXPECT_EQ(456u, context.At(0x40));
	EXPECT_EQ(0x2222u, context.At(0x44));
	EXPECT_EQ(0x1111u, context.At(0x48));
	EXPECT_EQ(4u, g_lastArguments[0]);
	EXPECT_EQ(6u, g_lastArguments[2]);
}

TEST(CodeGenCoreTest, CallRefusesLiveXmmRegisters)
{
	CodeGenHarness harness;
	// The 32-bit C convention preserves no XMM register and Call does not save them, so a live one
	// is an error during generation instead of a lost value at run time.
	harness.gen.FpPushConstant(1.0f);
	EXPECT_EQ("XMM registers are live across a call.",
	          ErrorText([&] { harness.gen.Call(reinterpret_cast<const void*>(&NoArguments), 0, false); }));
}

TEST(CodeGenCoreTest, IfElseOnConstants)
{
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(0);
		// A constant condition is decided while generating, so no test is emitted. True selects
		// the body for nonzero values; 0 therefore gives JMP +8, past the 5-byte MOV and the
		// 3-byte store.
		harness.gen.BeginIfElse(true);
		harness.gen.PushConstant(7);
		harness.gen.PullRelative(0x10);
		harness.gen.EndIf();
		// The body is emitted but jumped over.
		EXPECT_EQ("EB 08 B8 07 00 00 00 89 45 10", Hex(harness.Bytes()));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(5);
		harness.gen.BeginIfElse(true);
		harness.gen.PushConstant(7);
		harness.gen.PullRelative(0x10);
		harness.gen.EndIf();
		EXPECT_EQ("B8 07 00 00 00 89 45 10", Hex(harness.Bytes()));
	}
	{
		// BeginIf takes constants the same way.
		CodeGenHarness harness;
		harness.gen.PushConstant(3);
		// False reverses the sense: the body is meant for zero, so 3 skips it.
		harness.gen.BeginIf(false);
		harness.gen.PushConstant(1);
		harness.gen.PullRelative(0x10);
		harness.gen.EndIf();
		EXPECT_EQ("EB 08 B8 01 00 00 00 89 45 10", Hex(harness.Bytes()));
	}
}

TEST(CodeGenCoreTest, IfElseOnARegister)
{
	auto build = [](CodeGenHarness& harness)
	{
		harness.gen.PushRelative(0x10);
		harness.gen.BeginIfElse(true);
		harness.gen.PushConstant(1);
		harness.gen.PullRelative(0x14);
		harness.gen.Else();
		harness.gen.PushConstant(2);
		harness.gen.PullRelative(0x14);
		harness.gen.EndIf();
	};
	CodeGenHarness harness;
	build(harness);
	// JZ +10 passes the 8-byte true part and the 2-byte JMP that ends it. That JMP +8 in turn
	// passes the else part.
	EXPECT_EQ("8B 45 10 85 C0 74 0A B8 01 00 00 00 89 45 14 EB 08 B8 02 00 00 00 89 45 14", Hex(harness.Bytes()));

	// 0x80000000 is negative as a signed word but must count as true like 1: only zero selects the
	// else part.
	for(uint32_t condition : {0u, 1u, 0x80000000u})
	{
		CodeGenHarness runHarness;
		build(runHarness);
		TestContext context;
		context.At(0x10) = condition;
		runHarness.Run(context);
		EXPECT_EQ(condition != 0 ? 1u : 2u, context.At(0x14)) << condition;
	}
}

TEST(CodeGenCoreTest, IfBlockFailures)
{
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.BeginIf(true);
		// Each round emits 8 bytes, since i + 1 avoids the shorter form for zero. 22 rounds make
		// 176 bytes, beyond the 127 a signed 8-bit jump reaches. The distance is known only at
		// EndIf, so the error appears there.
		for(int i = 0; i < 22; i++)
		{
			harness.gen.PushConstant(i + 1);
			harness.gen.PullRelative(0x20);
		}
		EXPECT_EQ("Label reference too small.", ErrorText([&] { harness.gen.EndIf(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.BeginIf(true);
		harness.gen.PushRelative(0x14);
		// Blocks cannot be nested: closing the inner one fails while the outer one is open.
		harness.gen.BeginIf(true);
		EXPECT_EQ("Invalid label.", ErrorText([&] { harness.gen.EndIf(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushRelative(0x10);
		harness.gen.BeginIf(true);
		harness.gen.PushRelative(0x14);
		// LeadingSignBitCount is refused inside an open block too, so it has to be called outside
		// one.
		EXPECT_EQ("Invalid label.", ErrorText([&] { harness.gen.LeadingSignBitCount(); }));
	}
	{
		CodeGenHarness harness;
		EXPECT_EQ("Stack Empty.", ErrorText([&] { harness.gen.EndIf(); }));
		EXPECT_EQ("Stack Empty.", ErrorText([&] { harness.gen.Else(); }));
	}
}

TEST(CodeGenCoreTest, RegisterAndStackLimits)
{
	{
		CodeGenHarness harness;
		for(int i = 0; i < 6; i++)
		{
			harness.gen.PushRelative(0x10 + 4 * i);
			harness.gen.ReduceToRegister();
		}
		// The seventh push still succeeds because a context operand needs no register; only
		// reducing it fails, with six registers already taken.
		harness.gen.PushRelative(0x40);
		EXPECT_EQ("All registers exhausted.", ErrorText([&] { harness.gen.ReduceToRegister(); }));
	}
	{
		CodeGenHarness harness;
		// A constant takes two words on the shadow stack, its value and its type, so 128 constants
		// fill 256 words.
		for(int i = 0; i < 128; i++)
		{
			harness.gen.PushConstant(i);
		}
		EXPECT_EQ("Stack Full.", ErrorText([&] { harness.gen.PushConstant(0); }));
	}
	{
		CodeGenHarness harness;
		// On an empty stack PullRelative fails with the message of GetAt, not with that of Pull.
		EXPECT_EQ("Invalid Address.", ErrorText([&] { harness.gen.PullRelative(0); }));
		EXPECT_EQ("Invalid Address.", ErrorText([&] { harness.gen.m_Shadow.GetAt(0); }));
		EXPECT_EQ("Stack Empty.", ErrorText([&] { harness.gen.m_Shadow.Pull(); }));
		harness.gen.PushConstant(1);
		EXPECT_EQ("Stack Empty.", ErrorText([&] { harness.gen.Swap(); }));
	}
	{
		CodeGenHarness harness;
		harness.gen.PushConstant(1);
		harness.gen.PushConstant(2);
		harness.gen.Swap();
		// Index 0 is the top. Types sit at 0 and 2, values at 1 and 3, so the 1 that was pushed
		// first is on top after the swap.
		EXPECT_EQ(1u, harness.gen.m_Shadow.GetAt(1));
		EXPECT_EQ(2u, harness.gen.m_Shadow.GetAt(3));
	}
}

TEST(CodeGenCoreTest, XmmRegistersRunOut)
{
	CodeGenHarness harness;
	for(int i = 0; i < 8; i++)
	{
		// FpPushWord converts at once and takes an XMM register per call, so the ninth call finds
		// none of the eight free.
		harness.gen.FpPushWord(0x10);
	}
	EXPECT_EQ("All registers exhausted.", ErrorText([&] { harness.gen.FpPushWord(0x10); }));
}

namespace
{
	// Guard keeps the exception from unwinding through the generated code that called this
	// function; the caller of Run gets it with its message unchanged.
	void ThrowingHost()
	{
		CBlockRunner::Guard([]() -> void { throw std::runtime_error("Host function failed."); });
	}

	uint32_t GuardedValue(uint32_t value)
	{
		return CBlockRunner::Guard(
		    [value]() -> uint32_t
		    {
			    if(value == 0)
			    {
				    throw std::logic_error("Zero.");
			    }
			    return value * 2;
		    });
	}
}

TEST(BlockRunnerTest, HostFailureComesBackAsAnException)
{
	CodeGenHarness harness;
	// 1 is stored before the call and 2 after it, so the word at 0x10 tells how far the block got.
	harness.gen.PushConstant(1);
	harness.gen.PullRelative(0x10);
	harness.gen.Call(reinterpret_cast<const void*>(&ThrowingHost), 0, false);
	harness.gen.PushConstant(2);
	harness.gen.PullRelative(0x10);
	TestContext context;
	EXPECT_EQ("Host function failed.", ErrorText([&] { harness.Run(context); }));
	// The block stopped at the failing call.
	EXPECT_EQ(1u, context.At(0x10));
	EXPECT_FALSE(CBlockRunner::IsRunning());

	// The runner is usable again afterwards, and a guarded value comes through.
	CodeGenHarness second;
	second.gen.PushRelative(0x20);
	second.gen.Call(reinterpret_cast<const void*>(&GuardedValue), 1, true);
	second.gen.PullRelative(0x24);
	context.At(0x20) = 21;
	second.Run(context);
	EXPECT_EQ(42u, context.At(0x24));
	context.At(0x20) = 0;
	EXPECT_EQ("Zero.", ErrorText(
	                       [&]
	                       {
		                       CodeGenHarness third;
		                       third.gen.PushRelative(0x20);
		                       third.gen.Call(reinterpret_cast<const void*>(&GuardedValue), 1, true);
		                       third.gen.PullRelative(0x24);
		                       third.Run(context);
	                       }));
}

TEST(BlockRunnerTest, GuardOutsideGeneratedCodeThrows)
{
	// With no block running there is nothing to stop, so the exception goes straight to the caller
	// of Guard.
	EXPECT_EQ("Zero.", ErrorText([] { GuardedValue(0); }));
	EXPECT_EQ(8u, GuardedValue(4));
}

TEST(BlockRunnerTest, CalleeSavedRegistersSurviveGeneratedCode)
{
	// Generated code may change every general register but ESP.
	CodeGenHarness harness;
	for(unsigned int i = 0; i < 6; i++)
	{
		harness.gen.PushConstant(0xDEAD0000 + i);
		harness.gen.ReduceToRegister();
	}
	for(unsigned int i = 0; i < 6; i++)
	{
		// The last constant is on top, so 0xDEAD0005 goes to 0x100 and 0xDEAD0000 to 0x114.
		harness.gen.PullRelative(0x100 + 4 * i);
	}
	TestContext context;
	// values is filled before Run and summed after it, so the compiler may keep an address or a
	// value in a callee-saved register across the call. If Run failed to restore those registers,
	// the sum could come out wrong.
	volatile uint32_t sum = 0;
	uint32_t values[8];
	for(uint32_t i = 0; i < 8; i++)
	{
		values[i] = i * 0x01010101;
	}
	harness.Run(context);
	for(uint32_t i = 0; i < 8; i++)
	{
		sum = sum + values[i];
	}
	// 0 + 1 + ... + 7 is 28 in each of the four bytes, with no carry between them: 0x1C1C1C1C.
	EXPECT_EQ(28u * 0x01010101, sum);
	EXPECT_EQ(0xDEAD0005u, context.At(0x100));
}
