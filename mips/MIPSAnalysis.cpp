#include "mips/MIPSAnalysis.h"
#include <cstdio>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	const uint32_t WORD_JR_RA = 0x03E00008;

	bool IsAdjustStack(uint32_t word)
	{
		return (word & 0xFFFF0000) == 0x27BD0000; // ADDIU SP, SP, imm
	}

	bool IsStoreReturnAddress(uint32_t word)
	{
		return (word & 0xFFFF0000) == 0xFFBF0000; // SD RA, offset(SP)
	}

	bool IsReturn(uint32_t word)
	{
		// JR RA, or a J that leaves the function for good
		return word == WORD_JR_RA || (word & 0xFC000000) == 0x08000000;
	}

	int32_t GetImmediate(uint32_t word)
	{
		return static_cast<int16_t>(word & 0xFFFF);
	}
}

CMIPSAnalysis::CMIPSAnalysis(CMIPSCpu* context)
    : m_context(context)
{
}

void CMIPSAnalysis::Analyse(uint32_t start, uint32_t end)
{
	start &= ~3U;
	end &= ~3U;
	CMemoryMap& memoryMap = *m_context->memoryMap;
	auto read = [&](uint64_t address) { return memoryMap.GetInstruction(static_cast<uint32_t>(address)); };

	// 64-bit positions and ordered comparisons: the scans step by 8 at
	// times and must stop at the end of the range, even at the top of the
	// address space.
	int count = 0;
	uint32_t returnAddressOffset = 0;
	uint64_t address = start;
	while(address < end)
	{
		uint32_t word = read(address);
		if(!IsAdjustStack(word))
		{
			address += 4;
			continue;
		}
		int32_t size = -GetImmediate(word);
		uint64_t next = address + 4;
		for(uint64_t scan = address; scan < end; scan += 4)
		{
			uint32_t scanWord = read(scan);
			if(IsStoreReturnAddress(scanWord))
			{
				returnAddressOffset = scanWord & 0xFFFF;
			}
			if(!IsReturn(scanWord))
			{
				continue;
			}
			uint32_t before = read(scan - 4);
			uint32_t delaySlot = read(scan + 4);
			if(IsAdjustStack(before) && GetImmediate(before) == size)
			{
				InsertSubroutine(static_cast<uint32_t>(address), static_cast<uint32_t>(scan + 4),
				                 static_cast<uint32_t>(address), static_cast<uint32_t>(scan - 4), size,
				                 returnAddressOffset);
				count++;
				next = scan + 8;
				break;
			}
			if(IsAdjustStack(delaySlot))
			{
				if(GetImmediate(delaySlot) == size)
				{
					InsertSubroutine(static_cast<uint32_t>(address), static_cast<uint32_t>(scan + 4),
					                 static_cast<uint32_t>(address), static_cast<uint32_t>(scan + 4), size,
					                 returnAddressOffset);
					count++;
					next = scan + 8;
				}
				break;
			}
		}
		address = next;
	}
	printf("CMIPSAnalysis: Found %i subroutines in the range [0x%.8X, 0x%.8X].\r\n", count, start, end);
}

void CMIPSAnalysis::InsertSubroutine(uint32_t start, uint32_t end, uint32_t stackAllocationAddress,
                                     uint32_t stackReleaseAddress, uint32_t stackSize, uint32_t returnAddressOffset)
{
	MIPSSUBROUTINE subroutine = {
	    start, end, stackAllocationAddress, stackReleaseAddress, stackSize, returnAddressOffset};
	// Entered under every page it touches, so a lookup from either side of
	// a page boundary finds it.
	for(uint32_t page = start >> 13; page <= (end >> 13); page++)
	{
		m_subroutines.emplace(page & 0xFFFF, subroutine);
	}
}

const MIPSSUBROUTINE* CMIPSAnalysis::FindSubroutine(uint32_t address) const
{
	auto range = m_subroutines.equal_range(GetPage(address));
	for(auto position = range.first; position != range.second; ++position)
	{
		const MIPSSUBROUTINE& subroutine = position->second;
		if(subroutine.start <= address && address <= subroutine.end)
		{
			return &subroutine;
		}
	}
	return nullptr;
}

void CMIPSAnalysis::Clear()
{
	m_subroutines.clear();
}

uint32_t CMIPSAnalysis::GetPage(uint32_t address)
{
	return (address >> 13) & 0xFFFF;
}
