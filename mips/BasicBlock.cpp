/*
 * Translates a run of guest instructions into host code, which Compile collects in a stream and
 * then places in the buffer that Execute runs.
 */
#include "mips/BasicBlock.h"
#include "framework/MemStream.h"
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSCpu.h"
#include "mips/MipsCodeGen.h"

CBasicBlock::CBasicBlock(CMIPSCpu& context, uint32_t beginAddress, uint32_t endAddress)
    : m_beginAddress(beginAddress)
    , m_endAddress(endAddress)
    , m_context(context)
{
}

void CBasicBlock::Compile()
{
	Framework::CMemStream stream;
	CMipsCodeGen codeGen;
	// Register 0 is known to be zero from the first instruction on, matching the context that
	// Execute clears.
	for(unsigned int word = 0; word < 4; word++)
	{
		codeGen.SeedConstant(MIPSCPUSTATE_OFFSET::GPR(0, word), 0);
	}
	codeGen.Begin(&stream);
	CompileInstructions(codeGen);
	codeGen.End();
	// Assigned last, so an exception during translation leaves m_code as it was.
	m_code = CCodeBuffer(stream.GetBuffer(), stream.GetSize());
}

void CBasicBlock::CompileInstructions(CMipsCodeGen& codeGen)
{
	for(uint32_t address = m_beginAddress; address <= m_endAddress; address += 4)
	{
		m_context.instructionSet->CompileInstruction(address, &codeGen, &m_context);
		// After the last word of the address space, adding 4 would wrap to 0 and the loop would
		// start over.
		if(address == 0xFFFFFFFC)
		{
			break;
		}
	}
}

size_t CBasicBlock::GetCodeSize() const
{
	return m_code.GetSize();
}
