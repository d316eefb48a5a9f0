#include "mips/MIPSInstructionFactory.h"
#include <stdexcept>

CMIPSInstructionFactory::CMIPSInstructionFactory(MIPS_REGSIZE regSize)
    : m_regSize(regSize)
{
}

MIPS_REGSIZE CMIPSInstructionFactory::GetRegSize() const
{
	return m_regSize;
}

void CMIPSInstructionFactory::SetupInstruction(uint32_t address, uint32_t opcode, CCodeGen* codeGen, CMIPSCpu* context)
{
	m_address = address;
	m_opcode = opcode;
	m_codeGen = codeGen;
	m_context = context;
	m_rs = static_cast<uint8_t>((opcode >> 21) & 0x1F);
	m_rt = static_cast<uint8_t>((opcode >> 16) & 0x1F);
	m_rd = static_cast<uint8_t>((opcode >> 11) & 0x1F);
	m_sa = static_cast<uint8_t>((opcode >> 6) & 0x1F);
	m_immediate = static_cast<uint16_t>(opcode & 0xFFFF);
}

void CMIPSInstructionFactory::EmitIllegal()
{
	throw std::runtime_error("Illegal instruction.");
}
