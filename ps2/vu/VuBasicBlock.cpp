/*
 * Compiles a block of VU code pair by pair, so that the lower word sees the VF values from before
 * its pair. The operand records of both words decide whether compiling upper then lower is enough,
 * or whether the VF they share must be swapped around the lower word.
 */
#include "ps2/vu/VuBasicBlock.h"
#include <stdexcept>
#include "mips/MemoryMap.h"
#include "mips/MipsCodeGen.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuRegisters.h"

CVuBasicBlock::CVuBasicBlock(CMIPSCpu& context, uint32_t beginAddress, uint32_t endAddress)
    : CBasicBlock(context, beginAddress, endAddress)
{
}

void CVuBasicBlock::CompileInstructions(CMipsCodeGen& codeGen)
{
	auto instructionSet = dynamic_cast<CMA_VU*>(m_context.instructionSet);
	if(instructionSet == nullptr)
	{
		throw std::runtime_error("VU block without the VU instruction set.");
	}
	CMemoryMap& memoryMap = *m_context.memoryMap;
	// Starts at a pair boundary, and the end address is inclusive: a block from 0x10 to 0x1C
	// compiles the pairs at 0x10 and 0x18.
	for(uint32_t lower = m_beginAddress & ~7U; lower <= m_endAddress; lower += 8)
	{
		uint32_t upper = lower + 4;
		uint32_t upperWord = memoryMap.GetInstruction(upper);
		if(upperWord & CMA_VU::UPPER_I_BIT)
		{
			// The lower word is I's value; the upper word loads it.
			instructionSet->CompileInstruction(upper, &codeGen, &m_context);
			continue;
		}
		VUOPERANDS upperOperands = {};
		VUOPERANDS lowerOperands = {};
		instructionSet->GetUpperOperands(upperWord, upperOperands);
		instructionSet->GetLowerOperands(memoryMap.GetInstruction(lower), lowerOperands);
		uint32_t written = upperOperands.writeF;
		// An upper word that targets VF0 or ACC has written = 0 and never counts. Writing VF5
		// above a lower word that reads VF5 does.
		bool hazard = (written != 0) && (written == lowerOperands.readF0 || written == lowerOperands.readF1);
		if(!hazard)
		{
			instructionSet->CompileInstruction(upper, &codeGen, &m_context);
			instructionSet->CompileInstruction(lower, &codeGen, &m_context);
			continue;
		}
		// The lower word reads the old VF[written]; the upper's value is the
		// one that stays.
		uint32_t vf = VuRegisters::VF(written);
		codeGen.SimdPushRelative(vf);
		codeGen.SimdPullRelative(VuRegisters::HAZARD_SAVED);
		instructionSet->CompileInstruction(upper, &codeGen, &m_context);
		// The new value is set aside, because the old one goes back into the VF for the lower
		// word.
		codeGen.SimdPushRelative(vf);
		codeGen.SimdPullRelative(VuRegisters::HAZARD_RESULT);
		codeGen.SimdPushRelative(VuRegisters::HAZARD_SAVED);
		codeGen.SimdPullRelative(vf);
		instructionSet->CompileInstruction(lower, &codeGen, &m_context);
		codeGen.SimdPushRelative(VuRegisters::HAZARD_RESULT);
		codeGen.SimdPullRelative(vf);
	}
}
