#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "g_recursion.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

// programs/Recursion.s in 64 KB of guest memory, analysed, with a stack of
// `depth` nested calls below 0x8000: the PC just back from the innermost
// call, each frame's saved RA pointing back into the routine.
class CRecursionGuest
{
public:
	enum : uint32_t
	{
		MEMORY_SIZE = 0x10000,
		STACK_TOP = 0xF000,
		FRAME_SIZE = 32,
		RA_OFFSET = 16,
	};

	explicit CRecursionGuest(unsigned int depth)
	    : memory(MEMORY_SIZE)
	{
		std::memcpy(memory.data() + g_recursion_ADDRESS, g_recursion, sizeof(g_recursion));
		for(auto map : {CMemoryMap::MAP_INSTRUCTION, CMemoryMap::MAP_READ})
		{
			cpu.memoryMap->InsertMemoryRegion(map, 0, MEMORY_SIZE - 1, memory.data(), 0);
		}
		// The analysis prints its count; that line is no part of a figure.
		std::fflush(stdout);
		cpu.analysis->Analyse(g_recursion_ADDRESS, g_recursion_ADDRESS + sizeof(g_recursion));
		std::fflush(stdout);

		const uint32_t innermost = STACK_TOP - depth * FRAME_SIZE;
		for(unsigned int frame = 0; frame < depth; frame++)
		{
			// The outermost frame returns to 0x8, outside the routine.
			const uint32_t saved = (frame + 1 == depth) ? 0x8 : g_recursion_recurse_return;
			const uint32_t address = innermost + frame * FRAME_SIZE + RA_OFFSET;
			std::memcpy(memory.data() + address, &saved, 4);
		}
		cpu.state.pc = g_recursion_recurse_return;
		cpu.state.gpr[29].w[0] = innermost;
		cpu.state.gpr[31].w[0] = g_recursion_recurse_return;
	}

	CMIPSCpu cpu;
	std::vector<uint8_t> memory;
};
