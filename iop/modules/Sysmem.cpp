/*
 * Manages the IOP heap as a linked list of records in guest RAM, for guest calls and for RPC calls
 * from the EE alike. AllocateMemory walks the list from its head and takes the first gap that is
 * large enough; FreeMemory finds a record by its offset and unlinks it. No head is stored, so both
 * work it out from the links before walking. The closing block at HEAP_SIZE ends the list, which
 * lets the space after the last allocation be found like a gap between two blocks.
 */
#include "iop/modules/Sysmem.h"
#include "iop/modules/SifMan.h"
#include <cstring>
#include "iop/bios/IopRam.h"
#include "iop/modules/ArgumentIterator.h"
#include "iop/modules/Stdio.h"

using namespace Iop;

CSysmem::CSysmem(uint8_t* ram, CSifMan* sifMan)
    : m_ram(ram)
{
	if(sifMan != nullptr)
	{
		sifMan->RegisterModule(SIF_RPC_ID, this);
	}
	memset(m_ram + BLOCK_TABLE_ADDRESS, 0, BLOCK_COUNT * sizeof(MEMORYBLOCK));
	MEMORYBLOCK* closing = GetBlock(CLOSING_BLOCK_ID);
	closing->inUse = 1;
	closing->nextBlockId = 0;
	// On an empty heap this block is also the head, and the gap before it is the whole heap.
	closing->offset = HEAP_SIZE;
	closing->size = 0;
}

bool CSysmem::Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize, uint8_t*)
{
	// A request too short to hold a word counts as 0.
	uint32_t request = (argsSize >= 4) ? args[0] : 0;
	uint32_t result = 0;
	switch(method)
	{
	case 1:
	case 4:
		result = AllocateMemory(request);
		break;
	case 2:
		FreeMemory(request);
		break;
	default:
		// Other methods are complete at once, with the reply buffer left unwritten.
		return true;
	}
	if(retSize >= 4)
	{
		ret[0] = result;
	}
	return true;
}

std::string CSysmem::GetId() const
{
	return "sysmem";
}

std::string CSysmem::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_ALLOCATEMEMORY:
		return "AllocateMemory";
	case FUNCTION_FREEMEMORY:
		return "FreeMemory";
	case FUNCTION_PRINTF:
		return "printf";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CSysmem::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_ALLOCATEMEMORY:
		// The size comes from a1; a0 is not looked at.
		IopRam::SetReturn(cpu, AllocateMemory(cpu.state.gpr[IopRam::REG_A1].w[0]));
		break;
	case FUNCTION_FREEMEMORY:
		IopRam::SetReturn(cpu, FreeMemory(cpu.state.gpr[IopRam::REG_A0].w[0]));
		break;
	case FUNCTION_PRINTF:
	{
		CArgumentIterator arguments(cpu);
		CStdio::WriteConsole(CStdio::PrintFormatted(m_ram, arguments));
		break;
	}
	default:
		break;
	}
}

// Ids start at 1, so 0 can mean "no block"; it and ids past the table give null, which ends a
// walk.
CSysmem::MEMORYBLOCK* CSysmem::GetBlock(uint32_t id) const
{
	if(id < 1 || id > BLOCK_COUNT)
	{
		return nullptr;
	}
	return reinterpret_cast<MEMORYBLOCK*>(m_ram + BLOCK_TABLE_ADDRESS) + (id - 1);
}

uint32_t CSysmem::GetHeadBlockId() const
{
	// The head is the block in use that no other block links to (blocks of
	// size 0 may share an offset, so the offsets alone can't tell).
	bool linked[BLOCK_COUNT + 1] = {};
	for(uint32_t id = 1; id <= BLOCK_COUNT; id++)
	{
		const MEMORYBLOCK* block = GetBlock(id);
		if(block->inUse != 0 && block->nextBlockId >= 1 && block->nextBlockId <= BLOCK_COUNT)
		{
			linked[block->nextBlockId] = true;
		}
	}
	uint32_t head = 0;
	for(uint32_t id = 1; id <= BLOCK_COUNT; id++)
	{
		const MEMORYBLOCK* block = GetBlock(id);
		// If the links leave several candidates, the lowest offset wins. With none, head stays 0.
		if(block->inUse != 0 && !linked[id] && (head == 0 || block->offset < GetBlock(head)->offset))
		{
			head = id;
		}
	}
	return head;
}

uint32_t CSysmem::AllocateBlockRecord() const
{
	for(uint32_t id = 1; id <= BLOCK_COUNT; id++)
	{
		if(GetBlock(id)->inUse == 0)
		{
			return id;
		}
	}
	return 0;
}

uint32_t CSysmem::AllocateMemory(uint32_t size)
{
	// Checked before rounding, which would wrap sizes near 4 GiB to 0.
	if(size > HEAP_SIZE)
	{
		return 0;
	}
	// Rounds up to a multiple of 32: 33 becomes 64. Size 0 stays 0 and still uses up a record.
	uint32_t roundedSize = (size + BLOCK_ALIGNMENT - 1) & ~(BLOCK_ALIGNMENT - 1);
	// The end of the block before the gap being tested. Two first calls for 100 bytes round to 128
	// and return 0x10000 and 0x10080.
	uint32_t candidate = 0;
	MEMORYBLOCK* previous = nullptr;
	uint32_t blockId = GetHeadBlockId();
	// The records lie in guest RAM: the walk visits each at most once.
	for(uint32_t step = 0; step < BLOCK_COUNT; step++)
	{
		MEMORYBLOCK* block = GetBlock(blockId);
		if(block == nullptr || block->inUse == 0)
		{
			break;
		}
		// The records lie in guest RAM: a block is handed out only inside
		// the heap, whatever offsets they hold.
		if(block->offset >= candidate && block->offset - candidate >= roundedSize &&
		   roundedSize <= HEAP_SIZE - candidate)
		{
			uint32_t newId = AllocateBlockRecord();
			// With all records in use the call fails, even though a gap was found.
			if(newId == 0)
			{
				return 0;
			}
			MEMORYBLOCK* newBlock = GetBlock(newId);
			newBlock->inUse = 1;
			newBlock->offset = candidate;
			newBlock->size = roundedSize;
			newBlock->nextBlockId = blockId;
			// Without a previous block the new one becomes the head by itself, since nothing links
			// to it.
			if(previous != nullptr)
			{
				previous->nextBlockId = newId;
			}
			return HEAP_START + candidate;
		}
		candidate = block->offset + block->size;
		// Keeps HEAP_SIZE - candidate in the test above from wrapping.
		if(candidate > HEAP_SIZE)
		{
			break;
		}
		previous = block;
		blockId = block->nextBlockId;
	}
	return 0;
}

uint32_t CSysmem::FreeMemory(uint32_t address)
{
	// An address below HEAP_START wraps to an offset beyond any that AllocateMemory gives out.
	uint32_t offset = address - HEAP_START;
	MEMORYBLOCK* previous = nullptr;
	uint32_t blockId = GetHeadBlockId();
	for(uint32_t step = 0; step < BLOCK_COUNT; step++)
	{
		MEMORYBLOCK* block = GetBlock(blockId);
		if(block == nullptr || block->inUse == 0)
		{
			break;
		}
		// The closing block stays whatever address is given.
		if(block->offset == offset && blockId != CLOSING_BLOCK_ID)
		{
			// A freed head needs no relinking: with inUse at 0 its link no longer counts, so the
			// next block becomes the head.
			if(previous != nullptr)
			{
				previous->nextBlockId = block->nextBlockId;
			}
			block->inUse = 0;
			break;
		}
		previous = block;
		blockId = block->nextBlockId;
	}
	// The answer is 0 whether or not a block was found.
	return 0;
}
