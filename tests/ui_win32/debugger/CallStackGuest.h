#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include "g_callStackProgram.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

// programs/CallStack.s at 0x1000 (main 0x1000, outer 0x1020, leaf 0x1040)
// in 64 KiB of memory, analysed, with main's and outer's frames below 0x8000
// holding the return addresses 0x2008 (main's caller, at 0x7FF0) and 0x1010
// (into main, at 0x7FD0).
class CCallStackGuest
{
public:
	static constexpr uint32_t MEMORY_SIZE = 0x10000;

	CCallStackGuest()
	    : memory(MEMORY_SIZE)
	{
		std::memcpy(memory.data() + g_callStackProgram_ADDRESS, g_callStackProgram, sizeof(g_callStackProgram));
		for(auto map : {CMemoryMap::MAP_INSTRUCTION, CMemoryMap::MAP_READ})
		{
			cpu.memoryMap->InsertMemoryRegion(map, 0, MEMORY_SIZE - 1, memory.data(), 0);
		}
		testing::internal::CaptureStdout();
		cpu.analysis->Analyse(g_callStackProgram_ADDRESS, g_callStackProgram_ADDRESS + sizeof(g_callStackProgram));
		testing::internal::GetCapturedStdout();
		SetWord(0x7FF0, 0x2008);
		SetWord(0x7FD0, 0x1010);
	}

	void SetWord(uint32_t address, uint32_t value)
	{
		std::memcpy(memory.data() + address, &value, 4);
	}

	void SetRegisters(uint32_t pc, uint32_t sp, uint32_t ra)
	{
		cpu.state.pc = pc;
		cpu.state.gpr[29].w[0] = sp;
		cpu.state.gpr[31].w[0] = ra;
	}

	CMIPSCpu cpu;
	std::vector<uint8_t> memory;
};
