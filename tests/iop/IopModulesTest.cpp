/*
 * Checks the IOP's kernel modules from the host, calling them directly instead of starting a guest
 * thread. The heap tests work on a bare byte vector as RAM. The others build a fresh kernel
 * machine, place text and pointers in its RAM, load the argument registers as a guest caller would
 * and invoke a module function by number. Results are then read back from v0, from RAM or from the
 * interrupt mask registers. Machine state carries over between calls within a test, so the order
 * of the steps matters there.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "iop/bios/IopRam.h"
#include "iop/modules/ArgumentIterator.h"
#include "iop/modules/Intrman.h"
#include "iop/modules/Stdio.h"
#include "iop/modules/Sysclib.h"
#include "iop/modules/Sysmem.h"
#include "iop/modules/Thsema.h"
#include "tests/iop/IopKernelMachine.h"

using Iop::CSysmem;

namespace
{
	const uint32_t TEXT_ADDRESS = 0x100000;
	const uint32_t STACK_ADDRESS = 0x1000;

	// The size is passed explicitly so that text can hold zero bytes inside it or lack a
	// terminator. The caller keeps address + size within RAM.
	void WriteText(CIopKernelMachine& machine, uint32_t address, const char* text, size_t size)
	{
		memcpy(machine.subSystem->m_ram + address, text, size);
	}

	// Lays out arguments by the MIPS calling convention: the first four go in a0 to a3, the rest
	// on the stack. Only the low word of each register is written, so a high word keeps what it
	// held.
	void SetArguments(CIopKernelMachine& machine, const std::vector<uint32_t>& arguments)
	{
		MIPSCPUSTATE& state = machine.subSystem->m_cpu.state;
		state.gpr[IopRam::REG_SP].w[0] = STACK_ADDRESS;
		for(size_t i = 0; i < arguments.size(); i++)
		{
			if(i < 4)
			{
				state.gpr[IopRam::REG_A0 + i].w[0] = arguments[i];
			}
			else
			{
				// The slot is indexed by the argument's own number, which leaves the first 16
				// bytes at sp for a0 to a3: the fifth argument (i = 4) lands at 0x1010.
				machine.SetWord(STACK_ADDRESS + 4 * static_cast<uint32_t>(i), arguments[i]);
			}
		}
	}

	struct HEAP_STEP
	{
		bool allocate;
		// A size in bytes when allocating, a block's address when freeing.
		uint32_t argument;
		// The address given, or 0 for a refused allocation; freeing is expected to give 0 for a
		// known and an unknown address alike.
		uint32_t expected;
	};
}

// A fresh heap, block by block: first fit from 0x10000 in steps of 32, a
// freed block's place taken again, sizes past the heap refused before they
// are rounded (0xFFFFFFF0 would wrap to 0).
TEST(IopSysmemTest, AllocationsTakeTheFirstGapThatFits)
{
	std::vector<uint8_t> ram(IopRam::SIZE, 0);
	CSysmem sysmem(ram.data());
	// After the third allocation of 64 bytes the heap is used up to offset 0xA0, leaving 0x1F0000
	// - 0xA0 = 0x1EFF60 bytes. So 0x1EFF61 rounds up to 0x1EFF80 and is refused, while 0x1EFF41
	// rounds to exactly 0x1EFF60 and fits. Each step depends on the blocks left by those before
	// it.
	const HEAP_STEP steps[] = {
	    {true, 1, 0x10000},    {true, 33, 0x10020},   {false, 0x10000, 0},       {true, 32, 0x10000},
	    {true, 0x1F0001, 0},   {true, 0xFFFFFFF0, 0}, {true, 64, 0x10060},       {false, 0x10020, 0},
	    {true, 0x40, 0x10020}, {true, 0x1EFF61, 0},   {false, 0x12345, 0},       {true, 0x1EFF41, 0x100A0},
	    {true, 1, 0},          {false, 0x100A0, 0},   {true, 0x1EFF60, 0x100A0},
	};
	int index = 0;
	for(const HEAP_STEP& step : steps)
	{
		uint32_t result = step.allocate ? sysmem.AllocateMemory(step.argument) : sysmem.FreeMemory(step.argument);
		EXPECT_EQ(step.expected, result) << "step " << index << (step.allocate ? " allocate 0x" : " free 0x")
		                                 << std::hex << step.argument;
		index++;
	}
}

TEST(IopSysmemTest, TheWholeHeapFitsOnceAndRecordsRunOut)
{
	std::vector<uint8_t> ram(IopRam::SIZE, 0);
	CSysmem sysmem(ram.data());
	EXPECT_EQ(0x10000U, sysmem.AllocateMemory(CSysmem::HEAP_SIZE));
	EXPECT_EQ(0U, sysmem.AllocateMemory(32));
	// Emptying the heap puts the next allocations back at its start. The 255 small blocks take
	// only 0x1FE0 bytes, so the refusal after them comes from the records running out, not the
	// space.
	sysmem.FreeMemory(0x10000);
	// 255 records besides the closing one.
	for(uint32_t i = 0; i < 255; i++)
	{
		ASSERT_EQ(0x10000 + 32 * i, sysmem.AllocateMemory(32)) << i;
	}
	EXPECT_EQ(0U, sysmem.AllocateMemory(32));
	// The closing block (offset 0x1F0000) stays whatever is freed.
	std::vector<uint8_t> before = ram;
	// 0x200000 is the heap's start, 0x10000, plus the closing block's offset. Comparing all of RAM
	// shows that the list is unchanged as well.
	sysmem.FreeMemory(0x200000);
	EXPECT_EQ(before, ram);
}

TEST(IopSysmemTest, RecordsLieInRamFromTheClosingBlockOn)
{
	// The 0xAA fill tells records that were cleared from memory that was never written, and marks
	// the bytes on either side of the table.
	std::vector<uint8_t> ram(IopRam::SIZE, 0xAA);
	CSysmem sysmem(ram.data());
	// Record 1 closes the list: in use, no next, offset 0x1F0000, size 0;
	// the 255 others are cleared.
	std::vector<uint8_t> expected(256 * 16, 0);
	const uint32_t closing[] = {1, 0, 0x1F0000, 0};
	memcpy(expected.data(), closing, sizeof(closing));
	EXPECT_EQ(expected, std::vector<uint8_t>(ram.begin() + 0x3790, ram.begin() + 0x4790));
	EXPECT_EQ(0x10000U, sysmem.AllocateMemory(0x100));
	// Record 2: the new block, linked before the closing one.
	const uint32_t block[] = {1, 1, 0, 0x100};
	// The second field is the next record's number, here 1 for the closing one. The offset counts
	// from the heap's start, so address 0x10000 is stored as 0.
	EXPECT_EQ(0, memcmp(ram.data() + 0x37A0, block, sizeof(block)));
	EXPECT_EQ(0xAA, ram[0x378F]);
	EXPECT_EQ(0xAA, ram[0x4790]);
}

struct FORMAT_CASE
{
	const char* format;
	// The values after the format's address, which the test itself puts first.
	std::vector<uint32_t> arguments;
	const char* expected;
};

class IopFormatTest : public ::testing::TestWithParam<FORMAT_CASE>
{
};

// The conversions as the IOP's printf subset has them: the precision after
// '.', digits before it ignored, every other character after '%' passed over
// while the scan goes on, and the format's terminator ending it all.
TEST_P(IopFormatTest, FormatsTheArgumentsInOrder)
{
	const FORMAT_CASE& format = GetParam();
	CIopKernelMachine machine;
	WriteText(machine, TEXT_ADDRESS, format.format, strlen(format.format) + 1);
	WriteText(machine, 0x100100, "abc", 4);
	// Fills the last two bytes of RAM with no terminator, so a %s reading there has to end at the
	// end of RAM.
	WriteText(machine, 0x1FFFFE, "xy", 2);
	std::vector<uint32_t> arguments = {TEXT_ADDRESS};
	arguments.insert(arguments.end(), format.arguments.begin(), format.arguments.end());
	SetArguments(machine, arguments);
	Iop::CArgumentIterator iterator(machine.subSystem->m_cpu);
	EXPECT_EQ(std::string(format.expected), Iop::CStdio::PrintFormatted(machine.subSystem->m_ram, iterator));
}

// In "100%% d" the second '%' and the space are passed over and 'd' converts the 5, giving "1005";
// "%c%x" likewise uses up one argument only. A precision of 12 still gives 8 digits. With six
// numbers the last three come from the stack, since the format takes a0. A %s whose pointer lies
// outside RAM prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Conversions, IopFormatTest,
    ::testing::Values(FORMAT_CASE{"%.8x", {0x1A}, "0000001A"}, FORMAT_CASE{"%x", {0x1A}, "1A"},
                      FORMAT_CASE{"%5d", {0xFFFFFFFD}, "-3"}, FORMAT_CASE{"[%s]", {0x100100}, "[abc]"},
                      FORMAT_CASE{"end%.5", {7}, "end"}, FORMAT_CASE{"%.12x", {0x1A}, "0000001A"},
                      FORMAT_CASE{"%.3u|%u", {7, 0xFFFFFFFF}, "007|4294967295"},
                      FORMAT_CASE{"%d", {0x80000000}, "-2147483648"}, FORMAT_CASE{"%x", {0xFFFFFFFF}, "FFFFFFFF"},
                      FORMAT_CASE{"100%% d", {5}, "1005"}, FORMAT_CASE{"%c%x", {0x2B}, "2B"},
                      FORMAT_CASE{"%.2lx", {0xB}, "0B"},
                      FORMAT_CASE{"%d %d %d %d %d %d", {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6"},
                      FORMAT_CASE{"<%s><%s>", {0x1F801070, 0x1FFFFE}, "<><xy>"}, FORMAT_CASE{"plain", {}, "plain"}));

TEST(IopSysclibTest, ComparesByUnsignedBytesWithTheSignInBothWords)
{
	CIopKernelMachine machine;
	// The strings are "a" at +0, "b" at +2, "ab" at +4 and the single byte 0xE0 at +7, whose
	// terminator is the literal's own, the ninth byte.
	WriteText(machine, 0x100000, "a\0b\0ab\0\xE0", 9);
	struct CASE
	{
		unsigned int function;
		uint32_t a0;
		uint32_t a1;
		uint32_t a2;
		uint64_t expected;
	};
	// 0xE0 must compare greater than 'a' (0x61); as a signed byte it would be negative and come
	// out less. Limited to one character "ab" equals "a"; with two, 'b' meets the terminator and
	// the result is 1.
	const CASE cases[] = {
	    {Iop::CSysclib::FUNCTION_STRCMP, 0x100000, 0x100002, 0, ~0ULL},
	    {Iop::CSysclib::FUNCTION_STRCMP, 0x100002, 0x100000, 0, 1},
	    {Iop::CSysclib::FUNCTION_STRCMP, 0x100004, 0x100004, 0, 0},
	    {Iop::CSysclib::FUNCTION_STRCMP, 0x100004, 0x100000, 0, 1},
	    {Iop::CSysclib::FUNCTION_STRCMP, 0x100007, 0x100000, 0, 1},
	    {Iop::CSysclib::FUNCTION_STRNCMP, 0x100004, 0x100000, 1, 0},
	    {Iop::CSysclib::FUNCTION_STRNCMP, 0x100004, 0x100000, 2, 1},
	    {Iop::CSysclib::FUNCTION_STRLEN, 0x100004, 0, 0, 2},
	};
	for(const CASE& test : cases)
	{
		MIPSCPUSTATE& state = machine.subSystem->m_cpu.state;
		state.gpr[IopRam::REG_A0].w[0] = test.a0;
		state.gpr[IopRam::REG_A1].w[0] = test.a1;
		state.gpr[IopRam::REG_A2].w[0] = test.a2;
		machine.bios->FindModule("sysclib")->Invoke(machine.subSystem->m_cpu, test.function);
		// Both words are checked because the first case leaves ones in each: the 1 expected next
		// holds only if the call writes the high word too.
		uint64_t v0 = (static_cast<uint64_t>(state.gpr[IopRam::REG_V0].w[1]) << 32) | state.gpr[IopRam::REG_V0].w[0];
		EXPECT_EQ(test.expected, v0) << "function " << test.function << std::hex << " a0 0x" << test.a0;
	}
}

// memcpy answers all of a0; copies stop at the end of RAM, and a pointer
// that names no RAM copies nothing.
TEST(IopSysclibTest, MemcpyReturnsA0AndStaysInsideRam)
{
	CIopKernelMachine machine;
	CMIPSCpu& cpu = machine.subSystem->m_cpu;
	WriteText(machine, 0x100000, "12345678", 8);
	SetArguments(machine, {0x100010, 0x100000, 8});
	// Set after SetArguments, which leaves high words alone, to show that v0 receives the full
	// 64-bit register.
	cpu.state.gpr[IopRam::REG_A0].w[1] = 0x89ABCDEF;
	machine.bios->FindModule("sysclib")->Invoke(cpu, Iop::CSysclib::FUNCTION_MEMCPY);
	EXPECT_EQ(0x100010U, cpu.state.gpr[IopRam::REG_V0].w[0]);
	EXPECT_EQ(0x89ABCDEFU, cpu.state.gpr[IopRam::REG_V0].w[1]);
	EXPECT_EQ(0, memcmp(machine.subSystem->m_ram + 0x100010, "12345678", 8));

	std::vector<uint8_t> before = machine.Ram();
	// Only four bytes remain from 0x1FFFFC to the end of RAM, so "1234" is all that arrives of the
	// 0x1000 asked for. The whole-RAM comparison also catches a copy that wraps round to address
	// 0.
	SetArguments(machine, {0x1FFFFC, 0x100000, 0x1000});
	machine.bios->FindModule("sysclib")->Invoke(cpu, Iop::CSysclib::FUNCTION_MEMCPY);
	std::vector<uint8_t> expected = before;
	memcpy(expected.data() + 0x1FFFFC, "1234", 4);
	EXPECT_EQ(expected, machine.Ram());

	SetArguments(machine, {0x1F801070, 0x100000, 8});
	machine.bios->FindModule("sysclib")->Invoke(cpu, Iop::CSysclib::FUNCTION_MEMCPY);
	EXPECT_EQ(expected, machine.Ram());
}

// The stored word is Status.IE as it was; resuming with it puts it back.
TEST(IopIntrmanTest, SuspendAndResumeRestoreInterruptEnable)
{
	for(uint32_t initial : {0U, 1U})
	{
		CIopKernelMachine machine;
		CMIPSCpu& cpu = machine.subSystem->m_cpu;
		uint32_t& status = cpu.state.cop0[COP0_STATUS];
		status = (status & ~1U) | initial;
		// A filler that is neither 0 nor 1, so the value read back must have been stored by the
		// call as a whole word.
		machine.SetWord(0x100000, 0xCCCCCCCC);
		Iop::CModule* intrman = machine.bios->FindModule("intrman");
		SetArguments(machine, {0x100000});
		intrman->Invoke(cpu, Iop::CIntrman::FUNCTION_SUSPENDINTERRUPTS);
		EXPECT_EQ(initial, machine.Word(0x100000));
		EXPECT_EQ(0U, status & 1);
		SetArguments(machine, {machine.Word(0x100000)});
		intrman->Invoke(cpu, Iop::CIntrman::FUNCTION_RESUMEINTERRUPTS);
		EXPECT_EQ(initial, status & 1);
		EXPECT_EQ(0U, cpu.state.gpr[IopRam::REG_V0].w[0]);
	}
}

TEST(IopIntrmanTest, LinesAreEnabledInTheirHalfOfTheMask)
{
	CIopKernelMachine machine;
	CMIPSCpu& cpu = machine.subSystem->m_cpu;
	Iop::CModule* intrman = machine.bios->FindModule("intrman");
	for(uint32_t line : {3U, 36U, 64U, 0xFFFFFFFFU})
	{
		SetArguments(machine, {line});
		intrman->Invoke(cpu, Iop::CIntrman::FUNCTION_ENABLEINTRLINE);
	}
	EXPECT_EQ(0x8U, machine.subSystem->ReadIoRegister(0x1F801074));
	EXPECT_EQ(0x10U, machine.subSystem->ReadIoRegister(0x1F80107C));
	SetArguments(machine, {3});
	intrman->Invoke(cpu, Iop::CIntrman::FUNCTION_DISABLEINTRLINE);
	EXPECT_EQ(0U, machine.subSystem->ReadIoRegister(0x1F801074));
	EXPECT_EQ(0x10U, machine.subSystem->ReadIoRegister(0x1F80107C));
}

TEST(IopModuleTest, NamesTheFunctionsOfTheTable)
{
	CIopKernelMachine machine;
	struct CASE
	{
		const char* module;
		unsigned int function;
		const char* name;
	};
	// Numbers with no entry in a module's table give "unknown", as 5 does in stdio.
	const CASE cases[] = {
	    {"stdio", 4, "printf"},
	    {"stdio", 5, "unknown"},
	    {"sysmem", 4, "AllocateMemory"},
	    {"sysmem", 14, "printf"},
	    {"sysclib", 12, "unknown"},
	    {"thbase", 4, "CreateThread"},
	    {"thbase", 40, "SysClockToUSec"},
	    {"thsemap", 7, "iSignalSemaphore"},
	    {"thevent", 4, "unknown"},
	    {"intrman", 17, "SuspendInterrupts"},
	    {"timrman", 20, "SetTimerCallback"},
	    {"vblank", 5, "WaitVblankEnd"},
	};
	for(const CASE& test : cases)
	{
		Iop::CModule* module = machine.bios->FindModule(test.module);
		// Stops the test here, as the checks below go through the pointer.
		ASSERT_NE(nullptr, module) << test.module;
		EXPECT_EQ(test.module, module->GetId());
		EXPECT_EQ(test.name, module->GetFunctionName(test.function)) << test.module << " " << test.function;
	}
}

TEST(IopModuleTest, ThbaseConvertsBetweenClockTicksAndMicroseconds)
{
	CIopKernelMachine machine;
	CMIPSCpu& cpu = machine.subSystem->m_cpu;
	Iop::CModule* thbase = machine.bios->FindModule("thbase");
	SetArguments(machine, {2000000, 0x100000});
	// Function 39 takes microseconds in a0 and stores a 64-bit tick count at the address in a1.
	thbase->Invoke(cpu, 39);
	// 33,868,800 x 2 = 67,737,600.
	EXPECT_EQ(67737600ULL, machine.DoubleWord(0x100000));
	// A quarter of a second more: 2 s and 250,000 us.
	const uint64_t clock = 67737600ULL + 33868800ULL / 4;
	memcpy(machine.subSystem->m_ram + 0x100010, &clock, 8);
	SetArguments(machine, {0x100010, 0x100020, 0x100024});
	// Function 40 goes the other way: a0 points to the tick count, a1 and a2 to the words for
	// whole seconds and the microseconds left over. The remaining 8,467,200 ticks are a quarter of
	// 33,868,800.
	thbase->Invoke(cpu, 40);
	EXPECT_EQ(2U, machine.Word(0x100020));
	EXPECT_EQ(250000U, machine.Word(0x100024));
	// 1,000 us: 33,868.8 ticks, kept as 33,868.
	SetArguments(machine, {1000, 0x100030});
	thbase->Invoke(cpu, 39);
	EXPECT_EQ(33868ULL, machine.DoubleWord(0x100030));
}
