/*
 * Runs guest code as a chain of cached blocks. Execute enters ExecuteBlocks through
 * CBlockRunner::Guarded; the loop there finds the block at the program counter, has
 * PartitionFunction cut up the surrounding function when there is none, compiles the block if
 * needed and runs it. Both maps must name the same blocks, so additions and removals go through
 * CreateBlock and DeleteBlock, or Clear for everything. Exceptions, breakpoints and queued clears
 * are looked at between blocks, never within one.
 */
#include "mips/MipsExecutor.h"
#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include "codegen/BlockRunner.h"
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	const uint32_t JR_RA = 0x03E00008;
	const uint32_t SYSCALL_WORD = 0x0000000C;
	const uint32_t ERET_WORD = 0x42000018;
	const uint32_t MAX_FUNCTION_SCAN = 0x10000;
	const uint64_t LAST_WORD = 0xFFFFFFFC;
	const uint64_t ADDRESS_SPACE_END = 0x100000000;
	// Host writes name physical memory; blocks are compared without their
	// segment bits.
	const uint32_t PHYSICAL_MASK = 0x1FFFFFFF;
}

CMipsExecutor::CMipsExecutor(CMIPSCpu& context)
    : m_context(context)
{
}

CMipsExecutor::~CMipsExecutor()
{
	Clear();
}

void CMipsExecutor::Clear()
{
	// The end map holds bare pointers into the begin map, so it is emptied first. Nothing is
	// deferred here, unlike in ClearBlocksInRange: no block may be running.
	m_blockByEnd.clear();
	m_blockByBegin.clear();
}

size_t CMipsExecutor::GetBlockCount() const
{
	return m_blockByBegin.size();
}

std::unique_ptr<CBasicBlock> CMipsExecutor::BlockFactory(CMIPSCpu& context, uint32_t begin, uint32_t end)
{
	return std::make_unique<CBasicBlock>(context, begin, end);
}

CBasicBlock* CMipsExecutor::FindBlockStartingAt(uint32_t address) const
{
	auto block = m_blockByBegin.find(address);
	return block == m_blockByBegin.end() ? nullptr : block->second.get();
}

CBasicBlock* CMipsExecutor::FindBlockAt(uint32_t address) const
{
	auto byBegin = m_blockByBegin.upper_bound(address);
	if(byBegin != m_blockByBegin.begin())
	{
		--byBegin;
		if(address <= byBegin->second->GetEndAddress())
		{
			return byBegin->second.get();
		}
	}
	// Overlapping blocks can hide a longer one from the search by begin. With blocks 0x100-0x1FC
	// and 0x140-0x14C, address 0x180 first meets the second, which ends too early; the search by
	// end then finds the first.
	auto byEnd = m_blockByEnd.lower_bound(address);
	if(byEnd != m_blockByEnd.end() && byEnd->second->GetBeginAddress() <= address)
	{
		return byEnd->second;
	}
	return nullptr;
}

void CMipsExecutor::DeleteBlock(CBasicBlock* block)
{
	// Any block may link to this one, so every link is cleared before the memory goes.
	for(auto& entry : m_blockByBegin)
	{
		if(entry.second->nextBlock == block)
		{
			entry.second->nextBlock = nullptr;
		}
	}
	auto ends = m_blockByEnd.equal_range(block->GetEndAddress());
	for(auto entry = ends.first; entry != ends.second; ++entry)
	{
		if(entry->second == block)
		{
			m_blockByEnd.erase(entry);
			break;
		}
	}
	m_blockByBegin.erase(block->GetBeginAddress());
}

void CMipsExecutor::CreateBlock(uint32_t begin, uint32_t end)
{
	if(end < begin)
	{
		// A range that wraps round the address space is no block: it would
		// stand for a billion instructions.
		return;
	}
	CBasicBlock* old = FindBlockAt(begin);
	if(old != nullptr)
	{
		uint32_t oldBegin = old->GetBeginAddress();
		uint32_t oldEnd = old->GetEndAddress();
		if(oldBegin == begin && oldEnd == end)
		{
			return;
		}
		if(oldBegin == begin)
		{
			DeleteBlock(old);
			if(end < oldEnd)
			{
				// The uncovered tail is kept as a block: cutting 0x100-0x11C out of 0x100-0x13C
				// leaves 0x120-0x13C.
				CreateBlock(end + 4, oldEnd);
			}
		}
		else if(oldEnd == end)
		{
			DeleteBlock(old);
			// Likewise for the head: a new 0x120-0x13C in an old 0x100-0x13C leaves 0x100-0x11C.
			CreateBlock(oldBegin, begin - 4);
		}
		else
		{
			printf("MipsExecutor: Warning. Deleting block at %.8X.\r\n", oldEnd);
			DeleteBlock(old);
		}
	}
	auto block = BlockFactory(m_context, begin, end);
	CBasicBlock* blockPointer = block.get();
	m_blockByBegin[begin] = std::move(block);
	m_blockByEnd.emplace(end, blockPointer);
}

void CMipsExecutor::PartitionFunction(uint32_t start)
{
	CMemoryMap& memory = *m_context.memoryMap;
	CMIPSArchitecture& instructionSet = *m_context.instructionSet;
	// 64-bit positions: a function near the top of the address space ends
	// at its last word, 0xFFFFFFFC, instead of wrapping round to 0. No cut
	// lies beyond the address space.
	std::set<uint64_t> cuts;
	auto insertCut = [&](uint64_t address) { cuts.insert(std::min(address, ADDRESS_SPACE_END)); };
	insertCut(start);

	uint64_t end = 0;
	bool found = false;
	uint64_t last = std::min<uint64_t>(uint64_t(start) + MAX_FUNCTION_SCAN, LAST_WORD);
	uint64_t address = start;
	for(; address <= last; address += 4)
	{
		if(memory.GetInstruction(static_cast<uint32_t>(address)) == JR_RA)
		{
			// The function ends with the delay slot of its return: a JR at 0x200 gives end 0x204
			// and a cut at 0x208.
			end = std::min(address + 4, LAST_WORD);
			insertCut(address + 8);
			found = true;
			break;
		}
	}
	if(!found)
	{
		printf("MipsExecutor: Warning. Found no JR after a big distance.\r\n");
		end = address;
		insertCut(end);
	}

	// A cut right after a branch would split it from its delay slot, which
	// must run with it.
	auto isBranchAt = [&](uint32_t address)
	{ return instructionSet.IsBranch(&m_context, address, memory.GetInstruction(address)); };
	auto addCut = [&](uint64_t address)
	{
		// The test against start also keeps address - 4 from dropping below zero when the function
		// begins at 0.
		if(address != start && address <= ADDRESS_SPACE_END && isBranchAt(static_cast<uint32_t>(address - 4)))
		{
			return;
		}
		insertCut(address);
	};

	for(uint64_t position = start; position <= std::min(end, LAST_WORD); position += 4)
	{
		auto address = static_cast<uint32_t>(position);
		uint32_t word = memory.GetInstruction(address);
		if(instructionSet.IsBranch(&m_context, address, word))
		{
			addCut(position + 8);
			uint32_t target = instructionSet.GetBranchTarget(&m_context, address, word);
			if(target > start && target < end)
			{
				addCut(target);
			}
		}
		if(word == SYSCALL_WORD || word == ERET_WORD)
		{
			// The run loop tests for a pending exception only between blocks, so these
			// instructions must end theirs.
			addCut(position + 4);
		}
		if(position != end)
		{
			if(CBasicBlock* block = FindBlockStartingAt(address))
			{
				insertCut(block->GetBeginAddress());
				// With its bounds among the cuts, a cached block that no other cut divides reaches
				// CreateBlock unchanged and keeps its compiled code.
				insertCut(uint64_t(block->GetEndAddress()) + 4);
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
		// Block ends name the last instruction, cuts the one after it: cuts 0x100, 0x120 and 0x130
		// make blocks 0x100-0x11C and 0x120-0x12C.
		CreateBlock(static_cast<uint32_t>(*cut), static_cast<uint32_t>(*next - 4));
	}
}

bool CMipsExecutor::MustBreak() const
{
	const auto& breakpoints = m_context.breakpoints;
	if(breakpoints.empty())
	{
		return false;
	}
	uint32_t pc = m_context.state.pc;
	if(breakpoints.count(pc) != 0)
	{
		return true;
	}
	// Blocks run whole, so a breakpoint anywhere in the block about to run has to stop the machine
	// in front of it.
	CBasicBlock* block = FindBlockAt(pc);
	if(block == nullptr)
	{
		return false;
	}
	auto breakpoint = breakpoints.lower_bound(block->GetBeginAddress());
	return breakpoint != breakpoints.end() && *breakpoint <= block->GetEndAddress();
}

int CMipsExecutor::Execute(int quota)
{
	EXECUTION execution = {this, quota};
	struct RUNNING
	{
		explicit RUNNING(CMipsExecutor& executor)
		    : executor(executor)
		{
			executor.m_running = true;
		}
		// Also runs when an exception unwinds; a flag left set would make later clears queue up
		// instead of taking effect.
		~RUNNING()
		{
			executor.m_running = false;
		}
		CMipsExecutor& executor;
	};
	{
		RUNNING running(*this);
		CBlockRunner::Guarded(&CMipsExecutor::ExecuteGuarded, &execution);
	}
	ApplyPendingClears();
	return execution.quota;
}

void CMipsExecutor::ClearBlocksInRange(uint32_t address, uint32_t size)
{
	if(size == 0)
	{
		return;
	}
	// Address 0x80001000 with size 0x10 becomes 0x1000 to 0x1010. The sum is 64 bits wide, so a
	// large size cannot wrap it.
	uint64_t begin = address & PHYSICAL_MASK;
	m_pendingClears.emplace_back(begin, begin + size);
	if(!m_running)
	{
		ApplyPendingClears();
	}
}

void CMipsExecutor::ApplyPendingClears()
{
	if(m_pendingClears.empty())
	{
		return;
	}
	// Collected first, because DeleteBlock erases from the map walked here.
	std::vector<CBasicBlock*> doomed;
	for(const auto& entry : m_blockByBegin)
	{
		uint64_t begin = entry.second->GetBeginAddress() & PHYSICAL_MASK;
		uint64_t end = (entry.second->GetEndAddress() & PHYSICAL_MASK) + 4;
		for(const auto& range : m_pendingClears)
		{
			if(begin < range.second && range.first < end)
			{
				doomed.push_back(entry.second.get());
				// One hit is enough; a block listed twice would be deleted twice.
				break;
			}
		}
	}
	m_pendingClears.clear();
	for(CBasicBlock* block : doomed)
	{
		DeleteBlock(block);
	}
}

void CMipsExecutor::ExecuteGuarded(void* param)
{
	auto execution = static_cast<EXECUTION*>(param);
	execution->quota = execution->executor->ExecuteBlocks(execution->quota);
}

int CMipsExecutor::ExecuteBlocks(int quota)
{
	MIPSCPUSTATE& state = m_context.state;
	const CMIPSCpu::BreakpointSet& breakpoints = m_context.breakpoints;
	CBasicBlock* previous = nullptr;
	while(quota > 0)
	{
		uint32_t address = state.pc;
		CBasicBlock* block = nullptr;
		if(previous != nullptr && previous->GetBeginAddress() == address)
		{
			// CPS2VM::CheckIdle reads this count to recognise a guest that spins in one block.
			previous->repeatCount++;
			block = previous;
		}
		else
		{
			if(previous != nullptr && previous->nextBlock != nullptr &&
			   previous->nextBlock->GetBeginAddress() == address)
			{
				// The link remembers only the last successor, so its begin address is compared
				// first: a conditional branch may go elsewhere this time.
				block = previous->nextBlock;
			}
			else
			{
				block = FindBlockStartingAt(address);
			}
			if(block == nullptr)
			{
				// Partitioning may replace the block that just ran: look it up again.
				uint32_t previousBegin = previous != nullptr ? previous->GetBeginAddress() : 0;
				bool hadPrevious = (previous != nullptr);
				PartitionFunction(address);
				previous = hadPrevious ? FindBlockStartingAt(previousBegin) : nullptr;
				block = FindBlockStartingAt(address);
				if(block == nullptr)
				{
					throw std::runtime_error("Couldn't create block starting at address.");
				}
			}
			if(previous != nullptr)
			{
				previous->nextBlock = block;
			}
			if(!block->IsCompiled())
			{
				block->Compile();
			}
			previous = block;
		}
		quota -= static_cast<int>(block->Execute());
		if(!m_pendingClears.empty())
		{
			// The block that wrote has ended: its code may go now.
			ApplyPendingClears();
			// The block may be among those just deleted, so neither its address nor its link can
			// be used again.
			previous = nullptr;
		}
		// Tested after a block has run, so resuming on a breakpoint moves on instead of stopping
		// at once.
		if(state.hasException != 0 || (!breakpoints.empty() && MustBreak()))
		{
			break;
		}
	}
	return quota;
}
