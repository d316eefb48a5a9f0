/*
 * Encodes VU instruction words and runs them on a small VU1 with its own memories. A test builds
 * (lower, upper) words with the VuCode helpers, places them with Write, sets registers and data,
 * and calls Run; results are read back from the CPU state, the data memory and the recorded I/O
 * writes. The memory map is given raw pointers into the two vectors and handlers that capture
 * this, so neither the machine nor the vectors' storage may move.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include "VuTestSupport.h"
#include "mips/MemoryMap.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuExecutor.h"

// A small encoder of VU words, field by field.
namespace VuCode
{
	const uint32_t I_BIT = 0x80000000;
	const uint32_t E_BIT = 0x40000000;
	const uint32_t UPPER_NOP = 0x000002FF;
	// Equal to LowerVx(0x0C, 0, 0, 0, 0), a MOVE whose dest mask selects no lane.
	const uint32_t LOWER_NOP = 0x8000033C;

	inline uint32_t Upper(uint32_t operation, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd)
	{
		return (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | operation;
	}
	// Vx0-Vx3 (table = bc) entry index
	inline uint32_t UpperVx(uint32_t index, uint32_t table, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		return (dest << 21) | (ft << 16) | (fs << 11) | (index << 6) | 0x3C | table;
	}
	inline uint32_t Lower(uint32_t operation, uint32_t dest, uint32_t ft, uint32_t fs, int32_t imm11)
	{
		// The mask keeps a negative immediate out of the fs field: -5 becomes 0x7FB. The other
		// fields are not masked, so callers must keep them in range.
		return (operation << 25) | (dest << 21) | (ft << 16) | (fs << 11) | (static_cast<uint32_t>(imm11) & 0x7FF);
	}
	inline uint32_t LowerOp(uint32_t function, uint32_t it, uint32_t is, uint32_t id)
	{
		return 0x80000000 | (it << 16) | (is << 11) | (id << 6) | function;
	}
	inline uint32_t LowerVx(uint32_t index, uint32_t table, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		return 0x80000000 | (dest << 21) | (ft << 16) | (fs << 11) | (index << 6) | 0x3C | table;
	}
	// The branch offset from the pair at `from` to the pair at `to`.
	inline int32_t Offset(uint32_t from, uint32_t to)
	{
		// Counted in pairs from the one after the branch: from 0x40 to 0x20 gives (0x20 - 0x40 -
		// 8) / 8 = -5.
		return (static_cast<int32_t>(to) - static_cast<int32_t>(from) - 8) / 8;
	}
}

// VU1 as the machine maps it: 16 KiB of micro and of data memory, the I/O
// registers at 0x8000-0x8FFF (TOP and ITOP read back, kicks recorded).
class CVuMachine
{
public:
	enum : uint32_t
	{
		MEMORY_SIZE = 0x4000,
	};

	class CTestExecutor : public CVuExecutor
	{
	public:
		using CVuExecutor::CVuExecutor;
		using CVuExecutor::PartitionFunction;
	};

	CVuMachine()
	    : micro(MEMORY_SIZE)
	    , data(MEMORY_SIZE)
	    , cpu(std::make_unique<CMIPSCpu>())
	    , instructionSet(1)
	    , executor(*cpu)
	{
		CMemoryMap& map = *cpu->memoryMap;
		// Region ends are inclusive. Fetches see micro memory while loads and stores at the same
		// addresses see data memory.
		map.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, MEMORY_SIZE - 1, micro.data(), 0);
		map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, MEMORY_SIZE - 1, data.data(), 0);
		map.InsertHandlerRegion(
		    CMemoryMap::MAP_READ, 0x8000, 0x8FFF,
		    [this](uint32_t address, uint32_t)
		    { return address == 0x8400 ? top : (address == 0x8420 ? itop : 0xCCCCCCCC); },
		    1);
		map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0, MEMORY_SIZE - 1, data.data(), 0);
		map.InsertHandlerRegion(
		    CMemoryMap::MAP_WRITE, 0x8000, 0x8FFF,
		    [this](uint32_t address, uint32_t value)
		    {
			    writes.push_back({address, value});
			    return 0U;
		    },
		    1);
		cpu->instructionSet = &instructionSet;
		cpu->addressTranslator = &CMIPSCpu::TranslateAddressDefault;
		PresetState(cpu->state);
	}

	// Pairs as (lower, upper) words from the address on.
	void Write(uint32_t address, const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
	{
		// Blocks the executor already holds are not dropped here, so a test that rewrites code it
		// has run calls executor.Clear() first.
		for(const auto& pair : pairs)
		{
			memcpy(micro.data() + address, &pair.first, 4);
			memcpy(micro.data() + address + 4, &pair.second, 4);
			address += 8;
		}
	}

	void Run(uint32_t start, int quota = 5000)
	{
		cpu->state.pc = start;
		// A program that ended leaves this flag set; the other registers keep what the test put
		// there.
		cpu->state.hasException = 0;
		executor.Execute(quota);
	}

	uint32_t DataWord(uint32_t address) const
	{
		uint32_t word = 0;
		memcpy(&word, data.data() + address, 4);
		return word;
	}

	std::vector<std::pair<uint32_t, uint32_t>> Blocks() const
	{
		std::vector<std::pair<uint32_t, uint32_t>> blocks;
		for(uint32_t address = 0; address < MEMORY_SIZE; address += 8)
		{
			if(CBasicBlock* block = executor.FindBlockStartingAt(address))
			{
				blocks.emplace_back(block->GetBeginAddress(), block->GetEndAddress());
			}
		}
		return blocks;
	}

	struct WRITE
	{
		uint32_t address;
		uint32_t value;
	};

	std::vector<uint8_t> micro;
	std::vector<uint8_t> data;
	// Declared before the executor, which is constructed from *cpu.
	std::unique_ptr<CMIPSCpu> cpu;
	CMA_VU instructionSet;
	CTestExecutor executor;
	uint32_t top = 0x1234;
	uint32_t itop = 0x0056;
	std::vector<WRITE> writes;
};
