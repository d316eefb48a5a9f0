/*
 * Searches a memory image for a word and writes a JAL into EE RAM, checking the offset before it
 * touches memory.
 */
#include "ui_win32/debugger/MemoryCommands.h"
#include <cstdio>
#include <cstring>
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"

void MemoryCommands::FindValue(const uint8_t* memory, uint32_t size, uint32_t value, const LineSink& print)
{
	if(value == 0)
	{
		return;
	}
	char line[32];
	snprintf(line, sizeof(line), "Search results for 0x%08X\r\n", value);
	print(line);
	print("-----------------------------\r\n");
	// The 64-bit offset keeps the sum from wrapping when size is near 4 GB; a tail shorter than a
	// word is not read.
	for(uint64_t offset = 0; offset + sizeof(uint32_t) <= size; offset += 4)
	{
		uint32_t word = 0;
		memcpy(&word, memory + offset, sizeof(word));
		if(word == value)
		{
			snprintf(line, sizeof(line), "0x%08X\r\n", static_cast<uint32_t>(offset));
			print(line);
		}
	}
}

uint32_t MemoryCommands::EncodeJal(uint32_t target)
{
	// For 0x80100010 the shift gives 0x20040004, the mask leaves 0x00040004, and the word is
	// 0x0C040004.
	return 0x0C000000 | ((target >> 2) & 0x03FFFFFF);
}

bool MemoryCommands::IsValidJalOffset(uint32_t offset)
{
	return offset <= LAST_WORD_OFFSET && (offset & 3) == 0;
}

bool MemoryCommands::AssembleJal(CPS2VM& machine, uint32_t target, uint32_t offset)
{
	static_assert(LAST_WORD_OFFSET + 4 == PS2::EE_RAM_SIZE, "the last word ends EE RAM");
	if(!IsValidJalOffset(offset))
	{
		return false;
	}
	const uint32_t word = EncodeJal(target);
	memcpy(machine.GetRam() + offset, &word, sizeof(word));
	// Without this, a block compiled from the old word could still run.
	machine.GetEeExecutor().ClearActiveBlocksInRange(offset, offset + 3);
	return true;
}
