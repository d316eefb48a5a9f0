#include "ps2/vu/MA_VU.h"
#include <stdexcept>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

CMA_VU::CMA_VU(uint8_t unit)
    : CMIPSArchitecture(MIPS_REGSIZE_32)
    , m_unit(unit)
{
}

void CMA_VU::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	SetupInstruction(address, context->memoryMap->GetInstruction(address), codeGen, context);
	if(address & 4)
	{
		m_upper.CompileInstruction(address, codeGen, context);
	}
	else
	{
		m_lower.CompileInstruction(address, codeGen, context);
	}
}

bool CMA_VU::IsImmediateLower(CMIPSCpu* context, uint32_t address) const
{
	if(context == nullptr || !context->memoryMap)
	{
		return false;
	}
	// The address is that of the lower word, so its partner lies 4 bytes further on.
	return (context->memoryMap->GetInstruction(address + 4) & UPPER_I_BIT) != 0;
}

void CMA_VU::FormatMnemonic(CMIPSCpu* context, uint32_t address, uint32_t word, char* text, unsigned int size) const
{
	if(address & 4)
	{
		InstrInfoTableMnemonic(m_upper.GetInfoTable(), context, word, text, size);
	}
	else if(IsImmediateLower(context, address))
	{
		InstrInfoCopyText("LOI", text, size);
	}
	else if(word == LOWER_NOP)
	{
		InstrInfoCopyText("NOP", text, size);
	}
	else
	{
		InstrInfoTableMnemonic(m_lower.GetInfoTable(), context, word, text, size);
	}
}

void CMA_VU::FormatOperands(CMIPSCpu* context, uint32_t address, uint32_t word, char* text, unsigned int size) const
{
	if(address & 4)
	{
		InstrInfoTableOperands(m_upper.GetInfoTable(), context, address, word, text, size);
	}
	else if(IsImmediateLower(context, address))
	{
		if(size != 0)
		{
			snprintf(text, size, "$%.8X", word);
		}
	}
	else if(word == LOWER_NOP)
	{
		InstrInfoCopyText("", text, size);
	}
	else
	{
		InstrInfoTableOperands(m_lower.GetInfoTable(), context, address, word, text, size);
	}
}

bool CMA_VU::IsBranch(CMIPSCpu* context, uint32_t address, uint32_t word) const
{
	if((address & 4) || word == LOWER_NOP)
	{
		return false;
	}
	return InstrInfoTableIsBranch(m_lower.GetInfoTable(), context, address, word);
}

uint32_t CMA_VU::GetBranchTarget(CMIPSCpu* context, uint32_t address, uint32_t word) const
{
	if((address & 4) || word == LOWER_NOP)
	{
		return 0;
	}
	return InstrInfoTableGetBranchTarget(m_lower.GetInfoTable(), context, address, word);
}

void CMA_VU::GetUpperOperands(uint32_t word, VUOPERANDS& operands) const
{
	m_upper.GetOperands(word, operands);
}

void CMA_VU::GetLowerOperands(uint32_t word, VUOPERANDS& operands) const
{
	m_lower.GetOperands(word, operands);
}

const char* CMA_VU::DestSuffix(uint32_t dest)
{
	// The mask is the index, with x in bit 3 and w in bit 0: 0xA is binary 1010 and gives "xz".
	static const char* const suffixes[16] = {"",  "w",  "z",  "zw",  "y",  "yw",  "yz",  "yzw",
	                                         "x", "xw", "xz", "xzw", "xy", "xyw", "xyz", "xyzw"};
	return suffixes[dest & 0xF];
}

char CMA_VU::ComponentLetter(uint32_t component)
{
	return "xyzw"[component & 3];
}
