/*
 * Answers a coprocessor's disassembly and branch queries from its own table tree, passing no CPU
 * context down.
 */
#include "mips/MIPSTableCoprocessor.h"

// The top six bits pick the primary entry: 0x8C000000 >> 26 selects entry 35.
CMIPSTableCoprocessor::CMIPSTableCoprocessor(MIPS_REGSIZE regSize)
    : CMIPSCoprocessor(regSize)
    , m_primaryTable{26, 0x3F, m_primaryInfo}
{
}

void CMIPSTableCoprocessor::FormatMnemonic(uint32_t word, char* text) const
{
	// Tested before the lookup, since a zero word would otherwise be decoded through primary entry
	// 0.
	if(word == 0)
	{
		InstrInfoCopyText("NOP", text, TEXT_SIZE);
		return;
	}
	InstrInfoTableMnemonic(&m_primaryTable, nullptr, word, text, TEXT_SIZE);
}

void CMIPSTableCoprocessor::FormatOperands(uint32_t address, uint32_t word, char* text) const
{
	if(word == 0)
	{
		InstrInfoCopyText("", text, TEXT_SIZE);
		return;
	}
	InstrInfoTableOperands(&m_primaryTable, nullptr, address, word, text, TEXT_SIZE);
}

uint32_t CMIPSTableCoprocessor::GetBranchTarget(uint32_t address, uint32_t word) const
{
	return (word == 0) ? 0 : InstrInfoTableGetBranchTarget(&m_primaryTable, nullptr, address, word);
}

bool CMIPSTableCoprocessor::IsBranch(uint32_t word) const
{
	return (word == 0) ? false : InstrInfoTableIsBranch(&m_primaryTable, nullptr, 0, word);
}
