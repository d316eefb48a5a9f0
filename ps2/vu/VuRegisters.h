#pragma once

#include <cstddef>
#include <cstdint>
#include "mips/MIPSCpuState.h"

// Offsets of the vector-unit registers in the register block, as the
// translators address them from EBP.
namespace VuRegisters
{
	constexpr uint32_t VF(unsigned int reg, unsigned int component = 0)
	{
		return offsetof(MIPSCPUSTATE, vf) + 16 * reg + 4 * component;
	}
	constexpr uint32_t ACC(unsigned int component = 0)
	{
		return offsetof(MIPSCPUSTATE, vuAcc) + 4 * component;
	}
	// The sixteen integer registers; only the low four bits of a field name one.
	constexpr uint32_t VI(unsigned int reg)
	{
		return offsetof(MIPSCPUSTATE, vi) + 4 * (reg & 0xF);
	}
	constexpr uint32_t SIGN_FLAGS(unsigned int component = 0)
	{
		return offsetof(MIPSCPUSTATE, macSignFlags) + 4 * component;
	}
	constexpr uint32_t ZERO_FLAGS(unsigned int component = 0)
	{
		return offsetof(MIPSCPUSTATE, macZeroFlags) + 4 * component;
	}

	constexpr uint32_t Q = offsetof(MIPSCPUSTATE, q);
	constexpr uint32_t I = offsetof(MIPSCPUSTATE, i);
	constexpr uint32_t P = offsetof(MIPSCPUSTATE, p);
	constexpr uint32_t R = offsetof(MIPSCPUSTATE, r);
	constexpr uint32_t CLIP = offsetof(MIPSCPUSTATE, clip);
	constexpr uint32_t TEMP = offsetof(MIPSCPUSTATE, vuTemp);
	constexpr uint32_t HAZARD_SAVED = offsetof(MIPSCPUSTATE, vuHazardSaved);
	constexpr uint32_t HAZARD_RESULT = offsetof(MIPSCPUSTATE, vuHazardResult);
	constexpr uint32_t PC = offsetof(MIPSCPUSTATE, pc);
	constexpr uint32_t DELAYED_JUMP = offsetof(MIPSCPUSTATE, delayedJumpAddr);
	constexpr uint32_t END_FLAG = offsetof(MIPSCPUSTATE, hasException);

	// Dest mask bits: 8 is x, 4 y, 2 z, 1 w.
	constexpr bool HasComponent(uint32_t dest, unsigned int component)
	{
		return (dest & (8 >> component)) != 0;
	}
}
