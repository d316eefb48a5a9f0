#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "tests/mips/GuestMachine.h"

// Generated EE loads and stores translate their addresses inline; these
// tests hold them to CPS2OS::TranslateAddress, called from generated code
// as before, over every range it has.
namespace
{
	const uint32_t PROGRAM_ADDRESS = 0x00080000;
	const unsigned int BASE_REGISTER = 8;
	const unsigned int DATA_REGISTER = 9;
	const uint32_t IO_LOW_BEGIN = 0x10000000;
	const uint32_t IO_LOW_END = 0x10FFFFFF;
	const uint32_t IO_GS_BEGIN = 0x12000000;
	const uint32_t IO_GS_END = 0x12FFFFFF;

	unsigned int g_translatorCalls = 0;

	uint32_t CountingTranslator(CMIPSCpu* context, uint32_t highWord, uint32_t address)
	{
		g_translatorCalls++;
		return CPS2OS::TranslateAddress(context, highWord, address);
	}

	// An EE context over the machine's physical map: RAM, scratchpad, the
	// two I/O ranges (handlers that log every access) and the BIOS, which
	// the guest can read but not write.
	class CEeSpace
	{
	public:
		CEeSpace()
		    : cpu(std::make_unique<CMIPSCpu>())
		    , instructionSet(MIPS_REGSIZE_64)
		    , executor(*cpu)
		    , ram(PS2::EE_RAM_SIZE)
		    , spr(PS2::EE_SPR_SIZE)
		    , bios(PS2::EE_BIOS_SIZE)
		{
			// Every byte differs from its neighbours, so a load shows where
			// it read.
			for(auto memory : {&ram, &spr, &bios})
			{
				for(size_t i = 0; i < memory->size(); i++)
				{
					(*memory)[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + memory->size() / 0x1000);
				}
			}
			CMemoryMap& map = *cpu->memoryMap;
			MEMORYMAPREGION::Handler ioRead = [this](uint32_t address, uint32_t)
			{
				accesses.emplace_back('R', address);
				return address * 0x9E3779B1;
			};
			MEMORYMAPREGION::Handler ioWrite = [this](uint32_t address, uint32_t value)
			{
				accesses.emplace_back('W', address);
				accesses.emplace_back('V', value);
				return 0U;
			};
			for(auto kind : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE})
			{
				map.InsertMemoryRegion(kind, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, ram.data(), 0);
				map.InsertMemoryRegion(kind, PS2::EE_SPR_ADDRESS, PS2::EE_SPR_ADDRESS + PS2::EE_SPR_SIZE - 1,
				                       spr.data(), 1);
				map.InsertHandlerRegion(kind, IO_LOW_BEGIN, IO_LOW_END, kind == CMemoryMap::MAP_READ ? ioRead : ioWrite,
				                        2);
				map.InsertHandlerRegion(kind, IO_GS_BEGIN, IO_GS_END, kind == CMemoryMap::MAP_READ ? ioRead : ioWrite,
				                        3);
			}
			map.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_BIOS_ADDRESS,
			                       PS2::EE_BIOS_ADDRESS + PS2::EE_BIOS_SIZE - 1, bios.data(), 4);
			map.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, ram.data(),
			                       0);
			cpu->instructionSet = &instructionSet;
		}

		// Runs the one instruction and returns what the memory map printed.
		std::string Run(uint32_t word, uint32_t base, uint32_t baseHighWord)
		{
			executor.Clear();
			const uint32_t program[] = {word, 0x0000000C, 0x03E00008, 0};
			memcpy(ram.data() + PROGRAM_ADDRESS, program, sizeof(program));
			PresetState(cpu->state);
			cpu->state.pc = PROGRAM_ADDRESS;
			cpu->state.gpr[BASE_REGISTER].w[0] = base;
			cpu->state.gpr[BASE_REGISTER].w[1] = baseHighWord;
			cpu->state.gpr[DATA_REGISTER].w[0] = 0xA1B2C3D4;
			cpu->state.gpr[DATA_REGISTER].w[1] = 0x95867768;
			accesses.clear();
			testing::internal::CaptureStdout();
			executor.Execute(100);
			return testing::internal::GetCapturedStdout();
		}

		std::unique_ptr<CMIPSCpu> cpu;
		CMA_MIPSIV instructionSet;
		CMipsExecutor executor;
		std::vector<uint8_t> ram;
		std::vector<uint8_t> spr;
		std::vector<uint8_t> bios;
		std::vector<std::pair<char, uint32_t>> accesses;
	};

	struct ACCESS
	{
		uint32_t base;
		int16_t offset;
		uint32_t physical; // worked out by hand from the kernel's segment rules
	};

	// Every range of the translator and both sides of its edges; the base
	// register is r8, or r0 where base is 0 (an address known at compile
	// time).
	const ACCESS g_accesses[] = {
	    {0x00100000, 0, 0x00100000},    // RAM, kuseg
	    {0x01FFFFF8, 0, 0x01FFFFF8},    // the last doubleword of RAM
	    {0x20100010, 0, 0x00100010},    // uncached
	    {0x80100020, 0, 0x00100020},    // kseg0
	    {0xA0100030, 0, 0x00100030},    // kseg1
	    {0x30100000, 0, 0x00100000},    // the mirror's first address
	    {0x301FFFF0, 0x10, 0x00200000}, // into the mirror through the offset
	    {0x31FFFFF8, 0, 0x01FFFFF8},    // the mirror's last doubleword
	    {0x300FFFF8, 0, 0x100FFFF8},    // just below the mirror: I/O
	    {0x32000000, 0, 0x12000000},    // just above it: the GS's I/O
	    {0x31FFFFFF, 0, 0x01FFFFFF},    // the mirror's last byte
	    {0x300FFFFF, 0, 0x100FFFFF},    // the byte below the mirror
	    {0x70000000, 0, 0x02000000},    // the scratchpad's first address
	    {0x6FFFFFF8, 8, 0x02000000},    // into the scratchpad through the offset
	    {0x70004008, -16, 0x02003FF8},  // its last doubleword, from above
	    {0x70003FFF, 0, 0x02003FFF},    // its last byte
	    {0x70004000, 0, 0x10004000},    // just past it: I/O
	    {0x6FFFFFFF, 0, 0x0FFFFFFF},    // just below it: unmapped
	    {0x02000100, 0, 0x02000100},    // the scratchpad at its physical address
	    {0x9FC00100, 0, 0x1FC00100},    // BIOS, kseg0: read-only
	    {0xBFC00200, 0, 0x1FC00200},    // BIOS, kseg1
	    {0xFFFFFFF8, 0, 0x1FFFFFF8},    // the top of the address space: BIOS
	    {0x7FFFFFF8, 0, 0x1FFFFFF8},    // a segment that shares bits with the windows
	    {0x10002000, 0, 0x10002000},    // I/O
	    {0xB2000010, 0, 0x12000010},    // the GS's I/O through kseg1
	    {0x04000000, 0, 0x04000000},    // unmapped
	    {0, 0x1000, 0x00001000},        // r0-based: RAM
	    {0, -8, 0x1FFFFFF8},            // r0-based: the top of the address space
	};

	struct OPERATION
	{
		const char* name;
		uint32_t opcode;
	};

	const OPERATION g_operations[] = {
	    {"LB", 0x20},  {"LBU", 0x24}, {"LH", 0x21},  {"LHU", 0x25}, {"LW", 0x23},  {"LWU", 0x27}, {"LD", 0x37},
	    {"LWL", 0x22}, {"LWR", 0x26}, {"LDL", 0x1A}, {"LDR", 0x1B}, {"SB", 0x28},  {"SH", 0x29},  {"SW", 0x2B},
	    {"SD", 0x3F},  {"SWL", 0x2A}, {"SWR", 0x2E}, {"SDL", 0x2C}, {"SDR", 0x2D},
	};

	uint32_t EncodeAccess(uint32_t opcode, const ACCESS& access)
	{
		uint32_t base = access.base != 0 ? BASE_REGISTER : 0;
		return (opcode << 26) | (base << 21) | (DATA_REGISTER << 16) | static_cast<uint16_t>(access.offset);
	}

	std::string Describe(const ACCESS& access, const char* operation)
	{
		char text[80];
		snprintf(text, sizeof(text), "%s at 0x%08X%+d", operation, access.base, access.offset);
		return text;
	}

	void ExpectSameMemory(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, const char* name,
	                      const std::string& context)
	{
		if(memcmp(expected.data(), actual.data(), expected.size()) == 0)
		{
			return;
		}
		size_t offset = 0;
		while(expected[offset] == actual[offset])
		{
			offset++;
		}
		ADD_FAILURE() << context << ": " << name << " differs first at offset 0x" << std::hex << offset;
	}
}

TEST(PS2OSTranslateTest, InstallingGivesTheTranslatorAndItsWindows)
{
	CMIPSCpu context;
	CPS2OS::InstallAddressTranslator(context);
	EXPECT_EQ(&CPS2OS::TranslateAddress, context.addressTranslator);
	ASSERT_NE(nullptr, context.addressTranslation);
	for(const auto& access : g_accesses)
	{
		uint32_t address = access.base + static_cast<uint32_t>(static_cast<int32_t>(access.offset));
		EXPECT_EQ(access.physical, CPS2OS::TranslateAddress(nullptr, 0x12345678, address)) << std::hex << address;
		EXPECT_EQ(access.physical, CMIPSCpu::TranslateAddressWith(*context.addressTranslation, address))
		    << std::hex << address;
	}
}

TEST(PS2OSTranslateTest, GeneratedLoadsAndStoresMatchTheHostFunction)
{
	// The inline context keeps the windows but has its translator counted:
	// generated code must not call it. The other calls the translator from
	// generated code, as a context without windows does.
	CEeSpace inlined;
	CPS2OS::InstallAddressTranslator(*inlined.cpu);
	inlined.cpu->addressTranslator = &CountingTranslator;
	CEeSpace called;
	called.cpu->addressTranslator = &CountingTranslator;

	for(const auto& access : g_accesses)
	{
		for(const auto& operation : g_operations)
		{
			std::string context = Describe(access, operation.name);
			uint32_t word = EncodeAccess(operation.opcode, access);

			g_translatorCalls = 0;
			std::string calledOutput = called.Run(word, access.base, 0xFEDC0000);
			EXPECT_EQ(1u, g_translatorCalls) << context;
			g_translatorCalls = 0;
			std::string inlinedOutput = inlined.Run(word, access.base, 0x0123ABCD);
			EXPECT_EQ(0u, g_translatorCalls) << context;

			// The high words of the bases differ on purpose; all else is alike.
			inlined.cpu->state.gpr[BASE_REGISTER].w[1] = called.cpu->state.gpr[BASE_REGISTER].w[1];
			ExpectStatesEqual(called.cpu->state, inlined.cpu->state, context);
			EXPECT_EQ(called.accesses, inlined.accesses) << context;
			EXPECT_EQ(calledOutput, inlinedOutput) << context;

			if(operation.opcode == 0x2B)
			{
				// SW: the word lands at the physical address worked out by
				// hand (words that straddle the end of a memory are left to
				// the comparison above).
				uint32_t physical = access.physical;
				auto holds = [physical](uint32_t begin, uint32_t end)
				{ return physical >= begin && physical <= end - 3; };
				auto storedIn = [physical](const std::vector<uint8_t>& memory, uint32_t begin)
				{
					uint32_t stored = 0;
					memcpy(&stored, memory.data() + (physical - begin), 4);
					return stored;
				};
				const uint32_t sprEnd = PS2::EE_SPR_ADDRESS + PS2::EE_SPR_SIZE - 1;
				if(holds(PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1))
				{
					EXPECT_EQ(0xA1B2C3D4, storedIn(inlined.ram, PS2::EE_RAM_ADDRESS)) << context;
				}
				else if(holds(PS2::EE_SPR_ADDRESS, sprEnd))
				{
					EXPECT_EQ(0xA1B2C3D4, storedIn(inlined.spr, PS2::EE_SPR_ADDRESS)) << context;
				}
				else if(holds(IO_LOW_BEGIN, IO_LOW_END) || holds(IO_GS_BEGIN, IO_GS_END))
				{
					std::vector<std::pair<char, uint32_t>> expected = {{'W', physical}, {'V', 0xA1B2C3D4}};
					EXPECT_EQ(expected, inlined.accesses) << context;
				}
				else if(physical > sprEnd)
				{
					char unmapped[80];
					snprintf(unmapped, sizeof(unmapped),
					         "MemoryMap: Wrote to unmapped memory (0x%08X, 0xA1B2C3D4).\r\n", physical);
					EXPECT_EQ(unmapped, inlinedOutput) << context;
				}
			}
		}
		std::string context = Describe(access, "all");
		ExpectSameMemory(called.ram, inlined.ram, "RAM", context);
		ExpectSameMemory(called.spr, inlined.spr, "scratchpad", context);
		ExpectSameMemory(called.bios, inlined.bios, "BIOS", context);
	}
}
