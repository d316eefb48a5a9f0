/*
 * Checks what a CMIPSCpu holds after construction and reset, how it enters an exception, and what
 * its breakpoint, address and name helpers return. The register block is read as raw words, so its
 * layout is part of what is tested, while the hooks and containers beside it are checked by name.
 * EnterException works from pc and delayedJumpAddr, so these are set before the call; a
 * delayedJumpAddr of 1 means that no jump is pending.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	// The offset is in bytes and may be at most sizeof(MIPSCPUSTATE) - 4. Copying the bytes avoids
	// reading the structure through a pointer to another type.
	uint32_t WordAt(const CMIPSCpu& cpu, unsigned int offset)
	{
		uint32_t value;
		memcpy(&value, reinterpret_cast<const uint8_t*>(&cpu.state) + offset, 4);
		return value;
	}

	// After construction and after a reset, the block is zero except for
	// the four words of the reset values.
	void ExpectResetBlock(const CMIPSCpu& cpu)
	{
		for(unsigned int offset = 0; offset < sizeof(MIPSCPUSTATE); offset += 4)
		{
			// The offsets are plain numbers, so a field added or moved ahead of one of these words
			// makes the check fail even if ResetState still sets it.
			uint32_t expected = 0;
			if(offset == 4 || offset == 1640 || offset == 1648)
			{
				expected = 1;
			}
			else if(offset == 972)
			{
				expected = 0x3F800000;
			}
			EXPECT_EQ(expected, WordAt(cpu, offset)) << "offset " << offset;
		}
	}
}

TEST(MIPSCpuTest, ConstructionGivesTheResetBlockAndEmptyHooks)
{
	auto cpu = std::make_unique<CMIPSCpu>();
	ExpectResetBlock(*cpu);
	// 1 is not a multiple of four and so cannot be the address of an instruction, whereas zero
	// could be.
	EXPECT_EQ(1U, cpu->illegalInstructionAddress);
	EXPECT_EQ(0U, cpu->exceptionEntered);
	EXPECT_EQ(nullptr, cpu->instructionSet);
	for(auto* coprocessor : cpu->coprocessors)
	{
		EXPECT_EQ(nullptr, coprocessor);
	}
	EXPECT_NE(nullptr, cpu->memoryMap);
	EXPECT_NE(nullptr, cpu->analysis);
	EXPECT_TRUE(cpu->breakpoints.empty());
	EXPECT_EQ(0U, cpu->comments.GetTagCount());
	EXPECT_EQ(0U, cpu->functions.GetTagCount());
	EXPECT_EQ(nullptr, cpu->addressTranslator);
	EXPECT_EQ(&CMIPSCpu::DefaultSysCallHandler, cpu->sysCallHandler);
	EXPECT_EQ(nullptr, cpu->tickCheck);
}

TEST(MIPSCpuTest, ResetStateRestoresTheBlock)
{
	auto cpu = std::make_unique<CMIPSCpu>();
	// No word of the reset block is 0xA5A5A5A5, so a word that ResetState leaves out shows up,
	// including one that should become zero.
	memset(&cpu->state, 0xA5, sizeof(cpu->state));
	cpu->ResetState();
	ExpectResetBlock(*cpu);
}

TEST(MIPSCpuTest, ContextsLieOn16ByteBoundaries)
{
	auto heap = std::make_unique<CMIPSCpu>();
	CMIPSCpu stack;
	// Array elements follow each other at sizeof(CMIPSCpu), so the later ones are aligned only if
	// the size is a multiple of 16 too.
	auto array = std::make_unique<CMIPSCpu[]>(3);
	EXPECT_EQ(0U, reinterpret_cast<uintptr_t>(heap.get()) & 15);
	EXPECT_EQ(0U, reinterpret_cast<uintptr_t>(&stack) & 15);
	for(int i = 0; i < 3; i++)
	{
		EXPECT_EQ(0U, reinterpret_cast<uintptr_t>(&array[i]) & 15);
	}
}

TEST(MIPSCpuTest, MisalignedConstructionIsRefused)
{
	// The array starts on a 16-byte boundary, so storage + 8 is off by eight, and the extra 16
	// bytes leave room for a whole object there. Since the constructor throws, there is no object
	// to destroy afterwards.
	alignas(16) static unsigned char storage[sizeof(CMIPSCpu) + 16];
	EXPECT_THROW(new(storage + 8) CMIPSCpu(), std::runtime_error);
}

TEST(MIPSCpuTest, EnterExceptionOutsideADelaySlot)
{
	auto cpu = std::make_unique<CMIPSCpu>();
	cpu->state.pc = 0x00100010;
	cpu->state.cop0[COP0_STATUS] = 0x10000001;
	cpu->EnterException(0x1FC00200);
	// With no jump pending, EPC is pc itself. Entry sets bit 1 of the status and keeps the other
	// bits: 0x10000001 becomes 0x10000003.
	EXPECT_EQ(0x00100010U, cpu->state.cop0[COP0_EPC]);
	EXPECT_EQ(0x10000003U, cpu->state.cop0[COP0_STATUS]);
	EXPECT_EQ(1U, cpu->state.delayedJumpAddr);
	EXPECT_EQ(0x1FC00200U, cpu->state.pc);
	EXPECT_EQ(1U, cpu->exceptionEntered);
}

TEST(MIPSCpuTest, EnterExceptionInADelaySlotReturnsToTheBranch)
{
	auto cpu = std::make_unique<CMIPSCpu>();
	cpu->state.pc = 0x00100014;
	// A pending jump means that pc is in the delay slot. EPC must then name the branch, 0x00100014
	// - 4 = 0x00100010, since resuming at the slot would lose the jump.
	cpu->state.delayedJumpAddr = 0x00200000;
	cpu->EnterException(0x1FC00100);
	EXPECT_EQ(0x00100010U, cpu->state.cop0[COP0_EPC]);
	EXPECT_EQ(2U, cpu->state.cop0[COP0_STATUS]);
	EXPECT_EQ(1U, cpu->state.delayedJumpAddr);
	EXPECT_EQ(0x1FC00100U, cpu->state.pc);
}

TEST(MIPSCpuTest, BreakpointsToggle)
{
	auto cpu = std::make_unique<CMIPSCpu>();
	cpu->state.pc = 0x1000;
	EXPECT_FALSE(cpu->IsBreakpointAtPc());
	cpu->ToggleBreakpoint(0x1000);
	cpu->ToggleBreakpoint(0x2000);
	EXPECT_TRUE(cpu->IsBreakpointAtPc());
	// The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
	EXPECT_EQ((CMIPSCpu::BreakpointSet{0x1000, 0x2000}), cpu->breakpoints);
	cpu->ToggleBreakpoint(0x1000);
	EXPECT_FALSE(cpu->IsBreakpointAtPc());
	EXPECT_EQ((CMIPSCpu::BreakpointSet{0x2000}), cpu->breakpoints);
}

TEST(MIPSCpuTest, TranslateAddressDefaultClearsTheTopThreeBits)
{
	// The high word has no effect and no context is needed: 0xBFC00000 & 0x1FFFFFFF gives
	// 0x1FC00000.
	struct
	{
		uint32_t highWord, address, expected;
	} cases[] = {
	    {0, 0x00000000, 0x00000000},          {0, 0x80001234, 0x00001234},
	    {0xFFFFFFFF, 0xBFC00000, 0x1FC00000}, {0x12345678, 0xFFFFFFFF, 0x1FFFFFFF},
	    {0xFFFFFFFF, 0x1FFFFFFF, 0x1FFFFFFF},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(c.expected, CMIPSCpu::TranslateAddressDefault(nullptr, c.highWord, c.address));
	}
}

TEST(MIPSCpuTest, GetBranchOffsetSignExtendsTimesFour)
{
	// The low 16 bits decide, whatever stands above them: 0xFFFF is -1 and gives -4. The four
	// bytes from the branch to its delay slot, where MIPS starts counting, are not included.
	EXPECT_EQ(0, CMIPSCpu::GetBranchOffset(0x10000000));
	EXPECT_EQ(4, CMIPSCpu::GetBranchOffset(0x10850001));
	EXPECT_EQ(-4, CMIPSCpu::GetBranchOffset(0x1085FFFF));
	EXPECT_EQ(0x7FFF * 4, CMIPSCpu::GetBranchOffset(0x00007FFF));
	EXPECT_EQ(-0x8000 * 4, CMIPSCpu::GetBranchOffset(0xFFFF8000));
}

TEST(MIPSCpuTest, NameTables)
{
	// The index is the register number, so a name left out or doubled would shift those behind it;
	// samples spread over the tables notice that.
	EXPECT_STREQ("R0", CMIPSCpu::GPR_NAMES[0]);
	EXPECT_STREQ("T0", CMIPSCpu::GPR_NAMES[8]);
	EXPECT_STREQ("S0", CMIPSCpu::GPR_NAMES[16]);
	EXPECT_STREQ("T8", CMIPSCpu::GPR_NAMES[24]);
	EXPECT_STREQ("FP", CMIPSCpu::GPR_NAMES[30]);
	EXPECT_STREQ("RA", CMIPSCpu::GPR_NAMES[31]);
	EXPECT_STREQ("Index", CMIPSCpu::COP0_NAMES[0]);
	EXPECT_STREQ("*RESERVED*", CMIPSCpu::COP0_NAMES[7]);
	EXPECT_STREQ("Count", CMIPSCpu::COP0_NAMES[9]);
	EXPECT_STREQ("EPC", CMIPSCpu::COP0_NAMES[14]);
	EXPECT_STREQ("CPCOND0", CMIPSCpu::COP0_NAMES[21]);
	for(int i = 22; i <= 25; i++)
	{
		EXPECT_STREQ("*RESERVED*", CMIPSCpu::COP0_NAMES[i]);
	}
	EXPECT_STREQ("PErr", CMIPSCpu::COP0_NAMES[26]);
	EXPECT_STREQ("ErrorEPC", CMIPSCpu::COP0_NAMES[30]);
	EXPECT_STREQ("*RESERVED*", CMIPSCpu::COP0_NAMES[31]);
}

TEST(MIPSCpuTest, DefaultSysCallHandlerPrints)
{
	testing::internal::CaptureStdout();
	// The handler gets no context here, so it must not look into its argument.
	CMIPSCpu::DefaultSysCallHandler(nullptr);
	fflush(stdout);
	EXPECT_EQ("MIPS: Unhandled SYSCALL encountered.\r\n", testing::internal::GetCapturedStdout());
}
