#pragma once

#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include "codegen/CodeBuffer.h"
#include "framework/MemStream.h"
#include "mips/MIPSCpu.h"
#include "mips/MipsCodeGen.h"

inline uint32_t Bits(float value)
{
	uint32_t bits = 0;
	memcpy(&bits, &value, sizeof(bits));
	return bits;
}

inline float Float(uint32_t bits)
{
	float value = 0;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

inline void SetVector(MIPSQWORD& vector, float x, float y, float z, float w)
{
	vector = MIPSQWORD{{Bits(x), Bits(y), Bits(z), Bits(w)}};
}

// A register block where every word has a value of its own (singles near
// 0.5), so that a stray store shows; VF0, VI0 and the jump target as a
// reset leaves them.
inline void PresetState(MIPSCPUSTATE& state)
{
	auto words = reinterpret_cast<uint32_t*>(&state);
	for(uint32_t index = 0; index < sizeof(MIPSCPUSTATE) / 4; index++)
	{
		words[index] = 0x3F000000 + index * 0x800;
	}
	state.pc = 0;
	// The block runner keeps general register 0 at zero in every context.
	state.gpr[0] = MIPSQWORD{};
	state.delayedJumpAddr = 1;
	state.hasException = 0;
	SetVector(state.vf[0], 0, 0, 0, 1);
	state.vi[0] = 0;
}

// Word by word, naming the offset of every difference.
inline void ExpectState(const MIPSCPUSTATE& expected, const MIPSCPUSTATE& actual)
{
	auto expectedWords = reinterpret_cast<const uint32_t*>(&expected);
	auto actualWords = reinterpret_cast<const uint32_t*>(&actual);
	for(uint32_t index = 0; index < sizeof(MIPSCPUSTATE) / 4; index++)
	{
		EXPECT_EQ(expectedWords[index], actualWords[index])
		    << std::hex << "register block word at offset 0x" << index * 4 << " (vf starts at 0x"
		    << offsetof(MIPSCPUSTATE, vf) << ")";
	}
}

// Compiles what emit produces as one block, with the block code generator,
// and runs it on the context.
inline void RunCode(CMIPSCpu& context, const std::function<void(CCodeGen*)>& emit)
{
	Framework::CMemStream stream;
	CMipsCodeGen codeGen;
	codeGen.Begin(&stream);
	emit(&codeGen);
	codeGen.End();
	CCodeBuffer code(stream.GetBuffer(), stream.GetSize());
	code.Run(&context);
}
