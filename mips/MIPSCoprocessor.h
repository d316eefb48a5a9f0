#pragma once

#include "mips/MIPSInstructionFactory.h"

// A coprocessor's instruction set, reached through the main set for
// translation and disassembly alike.
class CMIPSCoprocessor : public CMIPSInstructionFactory
{
public:
	// Size of the text buffers the queries write into.
	enum
	{
		TEXT_SIZE = 256,
	};

	explicit CMIPSCoprocessor(MIPS_REGSIZE regSize);

	virtual void FormatMnemonic(uint32_t word, char* text) const = 0;
	virtual void FormatOperands(uint32_t address, uint32_t word, char* text) const = 0;
	virtual uint32_t GetBranchTarget(uint32_t address, uint32_t word) const = 0;
	virtual bool IsBranch(uint32_t word) const = 0;
};
