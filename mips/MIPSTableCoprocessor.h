#pragma once

#include "mips/MIPSCoprocessor.h"
#include "mips/MIPSInstructionInfo.h"

// A coprocessor whose disassembly is a tree of information tables under its
// primary opcodes, where the all-zero word is a NOP.
class CMIPSTableCoprocessor : public CMIPSCoprocessor
{
public:
	explicit CMIPSTableCoprocessor(MIPS_REGSIZE regSize);

	void FormatMnemonic(uint32_t word, char* text) const override;
	void FormatOperands(uint32_t address, uint32_t word, char* text) const override;
	uint32_t GetBranchTarget(uint32_t address, uint32_t word) const override;
	bool IsBranch(uint32_t word) const override;

protected:
	// Filled and linked by the coprocessor's own table setup.
	MIPSINSTRINFO m_primaryInfo[64] = {};
	MIPSINSTRSUBTABLE m_primaryTable;
};
