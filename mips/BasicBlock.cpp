#include "mips/BasicBlock.h"
#include "codegen/BlockRunner.h"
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
	for(unsigned int word = 0; word < 4; word++)
	{
		codeGen.SeedConstant(MIPSCPUSTATE_OFFSET::GPR(0, word), 0);
	}
	codeGen.Begin(&stream);
	CompileInstructions(codeGen);
	codeGen.End();
	m_code = CCodeBuffer(stream.GetBuffer(), stream.GetSize());
}

void CBasicBlock::CompileInstructions(CMipsCodeGen& codeGen)
{
	for(uint32_t address = m_beginAddress; address <= m_endAddress; address += 4)
	{
		m_context.instructionSet->CompileInstruction(address, &codeGen, &m_context);
		if(address == 0xFFFFFFFC)
		{
			break;
		}
	}
}

bool CBasicBlock::IsCompiled() const
{
	return !m_code.IsEmpty();
}

uint32_t CBasicBlock::Execute()
{
	MIPSCPUSTATE& state = m_context.state;
	// Register 0 reads as zero in generated code; keep the context in step
	// with it whatever the host side stored there.
	state.gpr[0] = MIPSQWORD{};
	CBlockRunner::CallCode(m_code.GetCode(), &m_context);
	if(state.delayedJumpAddr == 1)
	{
		state.pc = m_endAddress + 4;
	}
	else
	{
		state.pc = state.delayedJumpAddr;
		state.delayedJumpAddr = 1;
	}
	return GetInstructionCount();
}

uint32_t CBasicBlock::GetBeginAddress() const
{
	return m_beginAddress;
}

uint32_t CBasicBlock::GetEndAddress() const
{
	return m_endAddress;
}

uint32_t CBasicBlock::GetInstructionCount() const
{
	return (m_endAddress - m_beginAddress) / 4 + 1;
}

size_t CBasicBlock::GetCodeSize() const
{
	return m_code.GetSize();
}
