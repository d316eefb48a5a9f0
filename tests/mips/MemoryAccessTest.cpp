/*
 * Tests the memory access functions on a small RAM of 32 bytes. The fixture fills RAM and
 * registers with known patterns; the byte-wise tests predict the outcome in copies, run the
 * function and compare whole blocks, so that a stray write shows as well as a wrong result. The
 * functions reach RAM through the memory map of the context. The last two tests use this to put a
 * throwing handler behind an address, whose exception has to arrive both through generated code
 * and from a direct call.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include "codegen/CodeBuffer.h"
#include "codegen/CodeGen.h"
#include "framework/MemStream.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryAccess.h"
#include "mips/MemoryMap.h"

namespace
{
	const uint32_t RAM_SIZE = 32;

	class MemoryAccessTest : public testing::Test
	{
	protected:
		// Tests also call this between cases to start again from fresh memory and registers. It
		// replaces the cpu, so a copy of the state or a pointer to the context must be taken
		// afterwards.
		void SetUp() override
		{
			cpu = std::make_unique<CMIPSCpu>();
			for(uint32_t i = 0; i < RAM_SIZE; i++)
			{
				// The bytes run 0x80, 0x87, 0x8E and so on. From i = 19 the cast drops the carry
				// (0x105 becomes 0x05), and no value repeats within the 32 bytes.
				ram[i] = static_cast<uint8_t>(0x80 + 7 * i);
			}
			for(auto map : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE, CMemoryMap::MAP_INSTRUCTION})
			{
				// The three maps share one buffer, so what a store changes can be checked directly
				// in ram. The end address is inclusive.
				cpu->memoryMap->InsertMemoryRegion(map, 0, RAM_SIZE - 1, ram, 0);
			}
			// Every register, r0 included, holds a distinct pattern.
			for(unsigned int reg = 0; reg < 32; reg++)
			{
				for(unsigned int word = 0; word < 4; word++)
				{
					cpu->state.gpr[reg].w[word] = 0x01020304 * (reg + 1) + 0x10101010 * word;
				}
			}
		}

		static uint8_t GetRegisterByte(const MIPSCPUSTATE& state, unsigned int reg, unsigned int byte)
		{
			// Byte 0 is the lowest-order byte on a little-endian host, which the byte-wise model
			// relies on.
			return reinterpret_cast<const uint8_t*>(state.gpr[reg].w)[byte];
		}

		static void SetRegisterByte(MIPSCPUSTATE& state, unsigned int reg, unsigned int byte, uint8_t value)
		{
			reinterpret_cast<uint8_t*>(state.gpr[reg].w)[byte] = value;
		}

		void ExpectState(const MIPSCPUSTATE& expectedState, const uint8_t* expectedRam, const char* what,
		                 uint32_t address)
		{
			// Comparing the whole block also catches a change to another register or to the upper
			// words of the target.
			EXPECT_EQ(0, memcmp(&expectedState, &cpu->state, sizeof(MIPSCPUSTATE)))
			    << what << " at " << address << ": register block differs";
			EXPECT_EQ(0, memcmp(expectedRam, ram, RAM_SIZE)) << what << " at " << address << ": memory differs";
		}

		std::unique_ptr<CMIPSCpu> cpu;
		uint8_t ram[RAM_SIZE];
	};

	// The byte-wise definitions: a "left" access moves the bytes from the
	// address down to the start of the aligned unit into the top of the
	// register; a "right" access the bytes from the address up to the end
	// of the unit into the bottom.
	struct UNALIGNEDCASE
	{
		const char* name;
		// Takes the address, the register number and the context, in this order.
		void (*function)(uint32_t, uint32_t, CMIPSCpu*);
		unsigned int unitSize; // 4 or 8
		bool left;
		bool store;
	};

	const UNALIGNEDCASE g_unalignedCases[] = {
	    {"LWL", MemoryAccess_LWL, 4, true, false}, {"LWR", MemoryAccess_LWR, 4, false, false},
	    {"LDL", MemoryAccess_LDL, 8, true, false}, {"LDR", MemoryAccess_LDR, 8, false, false},
	    {"SWL", MemoryAccess_SWL, 4, true, true},  {"SWR", MemoryAccess_SWR, 4, false, true},
	    {"SDL", MemoryAccess_SDL, 8, true, true},  {"SDR", MemoryAccess_SDR, 8, false, true},
	};
}

TEST_F(MemoryAccessTest, UnalignedAccessesMatchTheByteWiseDefinitionsAtEveryOffset)
{
	const unsigned int reg = 9;
	for(const auto& c : g_unalignedCases)
	{
		// These are two aligned units of eight bytes in the middle of RAM, which leaves eight
		// bytes on either side where a stray store would show.
		for(uint32_t address = 8; address < 24; address++)
		{
			SetUp();
			MIPSCPUSTATE expectedState = cpu->state;
			uint8_t expectedRam[RAM_SIZE];
			memcpy(expectedRam, ram, RAM_SIZE);

			// k is the offset within the unit. For LWL at 9, k is 1 and two bytes move: address 9
			// to register byte 3, address 8 to byte 2. For LWR at 9, three bytes move: addresses 9
			// to 11 to bytes 0 to 2.
			unsigned int k = address & (c.unitSize - 1);
			unsigned int count = c.left ? k + 1 : c.unitSize - k;
			for(unsigned int j = 0; j < count; j++)
			{
				uint32_t memoryAddress = c.left ? address - j : address + j;
				unsigned int registerByte = c.left ? c.unitSize - 1 - j : j;
				if(c.store)
				{
					expectedRam[memoryAddress] = GetRegisterByte(cpu->state, reg, registerByte);
				}
				else
				{
					SetRegisterByte(expectedState, reg, registerByte, ram[memoryAddress]);
				}
			}
			// LWL and LWR extend bit 31 into the second word even when they load just part of the
			// first. Register 9 starts with 0x0A141E28, so an LWR that does not reach the top byte
			// leaves zero there.
			if(!c.store && c.unitSize == 4)
			{
				expectedState.gpr[reg].w[1] = (expectedState.gpr[reg].w[0] & 0x80000000) ? 0xFFFFFFFF : 0;
			}

			c.function(address, reg, cpu.get());
			ExpectState(expectedState, expectedRam, c.name, address);
		}
	}
}

TEST_F(MemoryAccessTest, UnalignedLoadsNeverWriteRegisterZero)
{
	for(const auto& c : g_unalignedCases)
	{
		if(c.store)
		{
			continue;
		}
		MIPSCPUSTATE expectedState = cpu->state;
		// The slot of register 0 holds 0x01020304 here instead of zero, so a write to it would
		// show. Address 9 makes these partial loads.
		c.function(9, 0, cpu.get());
		EXPECT_EQ(0, memcmp(&expectedState, &cpu->state, sizeof(MIPSCPUSTATE))) << c.name;
	}
}

TEST_F(MemoryAccessTest, UnalignedStoresReadRegisterZeroAsZero)
{
	for(const auto& c : g_unalignedCases)
	{
		if(!c.store)
		{
			continue;
		}
		SetUp();
		// A left store at the last byte of the unit and a right store at its first both cover the
		// whole unit: SWL at 19 and SWR at 16 each write bytes 16 to 19.
		uint32_t address = 16 + (c.left ? c.unitSize - 1 : 0);
		c.function(address, 0, cpu.get());
		for(uint32_t i = 0; i < RAM_SIZE; i++)
		{
			// The zeros must come from the rule for register 0, since its slot holds a pattern
			// that is not zero.
			uint8_t expected = (i >= 16 && i < 16 + c.unitSize) ? 0 : static_cast<uint8_t>(0x80 + 7 * i);
			EXPECT_EQ(expected, ram[i]) << c.name << " byte " << i;
		}
	}
}

TEST_F(MemoryAccessTest, WholeUnitEdgeCases)
{
	// LWL at k = 3 and LWR at k = 0 replace the whole low word, then
	// sign-extend it.
	cpu->state.gpr[5].w[0] = 0x12345678;
	MemoryAccess_LWL(3, 5, cpu.get());
	// The bytes 0x80, 0x87, 0x8E and 0x95 from address 0 upwards give this word. Its bit 31 is
	// set, so the second word becomes all ones.
	EXPECT_EQ(0x958E8780U, cpu->state.gpr[5].w[0]);
	EXPECT_EQ(0xFFFFFFFFU, cpu->state.gpr[5].w[1]);
	cpu->state.gpr[6].w[0] = 0x12345678;
	// Replaces 0xB1 as the top byte of the word at 4. With bit 31 clear, the load must write zero
	// over the pattern in the second word.
	ram[4 + 3] = 0x7F;
	MemoryAccess_LWR(4, 6, cpu.get());
	EXPECT_EQ(0x7FAAA39CU, cpu->state.gpr[6].w[0]);
	EXPECT_EQ(0U, cpu->state.gpr[6].w[1]);
}

TEST_F(MemoryAccessTest, ProxiesGoThroughTheMemoryMap)
{
	EXPECT_EQ(0x80U, MemoryAccess_GetByte(cpu.get(), 0));
	// Addresses need not be aligned: bytes 0x87 and 0x8E at 1 and 2 give 0x8E87. At 0x1000, where
	// no region is mapped, reads return bytes of 0xCC and do not fail.
	EXPECT_EQ(0x8E87U, MemoryAccess_GetHalf(cpu.get(), 1));
	EXPECT_EQ(0x9C958E87U, MemoryAccess_GetWord(cpu.get(), 1));
	EXPECT_EQ(0xCCU, MemoryAccess_GetByte(cpu.get(), 0x1000));
	EXPECT_EQ(0xCCCCU, MemoryAccess_GetHalf(cpu.get(), 0x1000));
	EXPECT_EQ(0xCCCCCCCCU, MemoryAccess_GetWord(cpu.get(), 0x1000));

	// The value comes before the address, and only its low bits are stored.
	MemoryAccess_SetByte(cpu.get(), 0xFFFFFF11, 4);
	MemoryAccess_SetHalf(cpu.get(), 0xFFFF2233, 6);
	MemoryAccess_SetWord(cpu.get(), 0x44556677, 9);
	uint8_t expected[RAM_SIZE];
	for(uint32_t i = 0; i < RAM_SIZE; i++)
	{
		expected[i] = static_cast<uint8_t>(0x80 + 7 * i);
	}
	expected[4] = 0x11;
	expected[6] = 0x33;
	expected[7] = 0x22;
	expected[9] = 0x77;
	expected[10] = 0x66;
	expected[11] = 0x55;
	expected[12] = 0x44;
	EXPECT_EQ(0, memcmp(expected, ram, RAM_SIZE));
}

TEST_F(MemoryAccessTest, HandlerFailuresComeBackFromGeneratedCode)
{
	cpu->memoryMap->InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x1000, 0x1FFF,
	    [](uint32_t, uint32_t) -> uint32_t { throw std::runtime_error("Not implemented."); }, 1);
	Framework::CMemStream stream;
	CCodeGen gen;
	gen.Begin(&stream);
	// The arguments are pushed in the order of the function's parameters, context before address.
	// The result would go to the first word of register 1, but the handler throws before there is
	// one.
	gen.PushReference(cpu.get());
	gen.PushConstant(0x1000);
	gen.Call(reinterpret_cast<const void*>(&MemoryAccess_GetWord), 2, true);
	gen.PullRelative(MIPSCPUSTATE_OFFSET::GPR(1, 0));
	gen.End();
	CCodeBuffer code(stream.GetBuffer(), stream.GetSize());
	try
	{
		code.Run(cpu.get());
		// Reached when Run returns normally. FAIL records the failure and leaves the test by
		// returning, so the handler below does not take it for the expected exception.
		FAIL() << "nothing thrown";
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ("Not implemented.", error.what());
	}
	// The runtime is in a clean state afterwards: exceptions still work.
	EXPECT_THROW(throw std::runtime_error("again"), std::runtime_error);
}

TEST_F(MemoryAccessTest, WithoutAFailureHandlerFailuresAreThrownToHostCallers)
{
	cpu->memoryMap->InsertHandlerRegion(
	    CMemoryMap::MAP_WRITE, 0x1000, 0x1FFF,
	    [](uint32_t, uint32_t) -> uint32_t { throw std::runtime_error("Bad write."); }, 1);
	try
	{
		// At 0x1003 the offset within the word is 3, so the whole word at 0x1000 is stored and
		// meets the handler. No generated code lies between, and the exception reaches the caller
		// as an ordinary C++ one.
		MemoryAccess_SWL(0x1003, 4, cpu.get());
		FAIL() << "nothing thrown";
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ("Bad write.", error.what());
	}
}
