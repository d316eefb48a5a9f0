#pragma once

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "mips/MA_EE.h"
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"

// A MIPS context over a small RAM, for running test programs: the MIPS IV
// set of the given register size, or the EE's own.
class CGuestMachine
{
public:
	enum : uint32_t
	{
		RAM_SIZE = 0x20000,
	};

	explicit CGuestMachine(MIPS_REGSIZE regSize)
	    : CGuestMachine(std::make_unique<CMA_MIPSIV>(regSize))
	{
	}

	explicit CGuestMachine(std::unique_ptr<CMA_MIPSIV> set)
	    : cpu(std::make_unique<CMIPSCpu>())
	    , instructionSet(std::move(set))
	    , executor(*cpu)
	    , ram(RAM_SIZE, 0)
	{
		for(auto map : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE, CMemoryMap::MAP_INSTRUCTION})
		{
			cpu->memoryMap->InsertMemoryRegion(map, 0, RAM_SIZE - 1, ram.data(), 0);
		}
		cpu->instructionSet = instructionSet.get();
		cpu->addressTranslator = &CMIPSCpu::TranslateAddressDefault;
	}

	template <size_t SIZE> void Load(const uint32_t (&words)[SIZE], uint32_t address)
	{
		ASSERT_LE(address + SIZE * 4, static_cast<size_t>(RAM_SIZE));
		memcpy(ram.data() + address, words, SIZE * 4);
	}

	// Runs from the PC until the program raises an exception (its final
	// SYSCALL), in calls of the given quota.
	void Run(int quota = 100000, int maxCalls = 1000)
	{
		for(int call = 0; call < maxCalls && cpu->state.hasException == 0; call++)
		{
			executor.Execute(quota);
		}
		ASSERT_NE(0u, cpu->state.hasException) << "the program did not finish";
	}

	uint32_t Word(uint32_t address) const
	{
		uint32_t value = 0;
		memcpy(&value, ram.data() + address, 4);
		return value;
	}

	std::unique_ptr<CMIPSCpu> cpu;
	std::unique_ptr<CMA_MIPSIV> instructionSet;
	CMipsExecutor executor;
	std::vector<uint8_t> ram;
};

// Every register word holds a distinct value; high words of the general
// registers get `highWord | n` so that a kept high word can be told from a
// copied one. Register 0 is zero.
inline void PresetState(MIPSCPUSTATE& state, uint32_t highWord = 0xDEAD0000)
{
	auto words = reinterpret_cast<uint32_t*>(&state);
	for(uint32_t i = 0; i < sizeof(state) / 4; i++)
	{
		words[i] = 0x5EED0000 | i;
	}
	for(unsigned int reg = 0; reg < 32; reg++)
	{
		state.gpr[reg].w[1] = highWord | reg;
	}
	state.gpr[0] = MIPSQWORD{};
	state.pc = 0;
	state.delayedJumpAddr = 1;
	state.hasException = 0;
}

inline std::string DescribeStateWord(uint32_t offset)
{
	char text[64];
	if(offset >= 16 && offset < 528)
	{
		snprintf(text, sizeof(text), "gpr[%u].w[%u]", (offset - 16) / 16, ((offset - 16) % 16) / 4);
	}
	else if(offset >= 528 && offset < 560)
	{
		static const char* const names[] = {"hi", "hi+4", "lo", "lo+4", "hi1", "hi1+4", "lo1", "lo1+4"};
		snprintf(text, sizeof(text), "%s", names[(offset - 528) / 4]);
	}
	else if(offset >= 564 && offset < 692)
	{
		snprintf(text, sizeof(text), "cop0[%u]", (offset - 564) / 4);
	}
	else
	{
		snprintf(text, sizeof(text), "offset %u", offset);
	}
	return text;
}

// Compares two register blocks word by word, naming the words that differ.
inline void ExpectStatesEqual(const MIPSCPUSTATE& expected, const MIPSCPUSTATE& actual, const std::string& context)
{
	auto expectedWords = reinterpret_cast<const uint32_t*>(&expected);
	auto actualWords = reinterpret_cast<const uint32_t*>(&actual);
	for(uint32_t i = 0; i < sizeof(MIPSCPUSTATE) / 4; i++)
	{
		EXPECT_EQ(expectedWords[i], actualWords[i])
		    << context << ": " << DescribeStateWord(i * 4) << std::hex << " expected 0x" << expectedWords[i]
		    << " got 0x" << actualWords[i];
	}
}

inline void SetGpr64(MIPSCPUSTATE& state, unsigned int reg, uint64_t value)
{
	state.gpr[reg].w[0] = static_cast<uint32_t>(value);
	state.gpr[reg].w[1] = static_cast<uint32_t>(value >> 32);
}

// A test program assembled from source and embedded as words.
struct PROGRAM
{
	const uint32_t* words;
	size_t size;
	uint32_t address;
	uint32_t done;
};

// The three variants of a program built with Setup.inc.
#define PROGRAM_VARIANTS(name)                                                                                         \
	{                                                                                                                  \
		{name##_v0, sizeof(name##_v0) / 4, name##_v0_ADDRESS, name##_v0_done},                                         \
		    {name##_v1, sizeof(name##_v1) / 4, name##_v1_ADDRESS, name##_v1_done},                                     \
		{                                                                                                              \
			name##_v2, sizeof(name##_v2) / 4, name##_v2_ADDRESS, name##_v2_done                                        \
		}                                                                                                              \
	}

// Copies the program into a new machine with the instruction set given and
// presets its register block.
inline std::unique_ptr<CGuestMachine> LoadProgram(const PROGRAM& program, std::unique_ptr<CMA_MIPSIV> set,
                                                  uint32_t highPreset)
{
	auto machine = std::make_unique<CGuestMachine>(std::move(set));
	EXPECT_LE(program.address + program.size * 4, static_cast<size_t>(CGuestMachine::RAM_SIZE));
	memcpy(machine->ram.data() + program.address, program.words, program.size * 4);
	PresetState(machine->cpu->state, highPreset);
	machine->cpu->state.pc = program.address;
	return machine;
}

// What every program's FINISH leaves: $1 = 0x5A5A and the final SYSCALL.
inline void ApplyFinish(MIPSCPUSTATE& expected, const PROGRAM& program)
{
	expected.cop0[COP0_EPC] = program.done;
	expected.hasException = 1;
	expected.pc = program.done + 4;
	expected.gpr[1].w[0] = 0x5A5A;
	expected.gpr[1].w[1] = 0;
}

inline std::unique_ptr<CGuestMachine> LoadProgram(const PROGRAM& program, MIPS_REGSIZE regSize, uint32_t highPreset)
{
	return LoadProgram(program, std::make_unique<CMA_MIPSIV>(regSize), highPreset);
}
