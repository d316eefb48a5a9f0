#pragma once

#include "mips/MIPSInstructionFactory.h"

// The instruction set a context uses for its own code: compiles it,
// disassembles it and answers the block partitioner's branch queries. The
// queries use no member state beyond the tables.
class CMIPSArchitecture : public CMIPSInstructionFactory
{
public:
	explicit CMIPSArchitecture(MIPS_REGSIZE regSize);

	// text receives a terminated string of at most size bytes.
	virtual void FormatMnemonic(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                            unsigned int size) const = 0;
	virtual void FormatOperands(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                            unsigned int size) const = 0;
	virtual bool IsBranch(CMIPSCpu* context, uint32_t address, uint32_t word) const = 0;
	// 0 when the word has no fixed target.
	virtual uint32_t GetBranchTarget(CMIPSCpu* context, uint32_t address, uint32_t word) const = 0;
};
