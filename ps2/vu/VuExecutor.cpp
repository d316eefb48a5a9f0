#include "ps2/vu/VuExecutor.h"
#include <set>
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuBasicBlock.h"

CVuExecutor::CVuExecutor(CMIPSCpu& context)
    : CMipsExecutor(context)
{
}

std::unique_ptr<CBasicBlock> CVuExecutor::BlockFactory(CMIPSCpu& context, uint32_t begin, uint32_t end)
{
	return std::make_unique<CVuBasicBlock>(context, begin, end);
}

void CVuExecutor::PartitionFunction(uint32_t start)
{
	if(start >= MICRO_MEMORY_END)
	{
		return;
	}
	CMemoryMap& memory = *m_context.memoryMap;
	CMIPSArchitecture& instructionSet = *m_context.instructionSet;
	std::set<uint32_t> cuts = {start};

	// The program ends with the pair after the first E bit, or at the end
	// of micro memory.
	uint32_t end = MICRO_MEMORY_END;
	for(uint32_t address = start; address < MICRO_MEMORY_END; address += 4)
	{
		if((address & 4) && (memory.GetInstruction(address) & CMA_VU::UPPER_E_BIT))
		{
			end = address + 8;
			break;
		}
	}
	uint32_t last = (end == MICRO_MEMORY_END) ? end - 4 : end;
	cuts.insert(last + 4);

	// Cuts past the program's last pair would only make blocks nobody runs;
	// a cut between a branch or the E bit and the pair after it would leave
	// that pair out when the block ends there.
	auto isBranchAt = [&](uint32_t address)
	{ return instructionSet.IsBranch(&m_context, address, memory.GetInstruction(address)); };
	auto addCut = [&](uint32_t address)
	{
		bool afterEnd = (end != MICRO_MEMORY_END) && (address == end - 4);
		if(address > last + 4 || afterEnd || (address != start && address >= 8 && isBranchAt(address - 8)))
		{
			return;
		}
		cuts.insert(address);
	};
	for(uint32_t address = start; address <= last; address += 4)
	{
		uint32_t word = memory.GetInstruction(address);
		if(instructionSet.IsBranch(&m_context, address, word))
		{
			addCut(address + 16);
			uint32_t target = instructionSet.GetBranchTarget(&m_context, address, word);
			if(target > start && target < end)
			{
				addCut(target);
			}
		}
		if(address != last)
		{
			if(CBasicBlock* block = FindBlockStartingAt(address))
			{
				addCut(block->GetBeginAddress());
				addCut(block->GetEndAddress() + 4);
			}
		}
	}

	for(auto cut = cuts.begin(); cut != cuts.end(); ++cut)
	{
		auto next = std::next(cut);
		if(next == cuts.end())
		{
			break;
		}
		CreateBlock(*cut, *next - 4);
	}
}
