#pragma once

#include <cstdint>
#include "codegen/CodeBuffer.h"

class CMIPSCpu;
class CMipsCodeGen;

// One compiled block of guest code: the instructions from beginAddress to
// endAddress (inclusive), compiled on first use.
class CBasicBlock
{
public:
	CBasicBlock(CMIPSCpu& context, uint32_t beginAddress, uint32_t endAddress);
	virtual ~CBasicBlock() = default;

	CBasicBlock(const CBasicBlock&) = delete;
	CBasicBlock& operator=(const CBasicBlock&) = delete;

	// A failing translation leaves the block without code.
	void Compile();
	bool IsCompiled() const;

	// Runs the code and moves the PC on; returns the block's instruction
	// count. Must run under a CBlockRunner guard (the executor's loop).
	uint32_t Execute();

	uint32_t GetBeginAddress() const;
	uint32_t GetEndAddress() const;
	uint32_t GetInstructionCount() const;
	size_t GetCodeSize() const;

	CBasicBlock* nextBlock = nullptr;
	uint32_t repeatCount = 0;

protected:
	virtual void CompileInstructions(CMipsCodeGen& codeGen);

	uint32_t m_beginAddress;
	uint32_t m_endAddress;
	CMIPSCpu& m_context;
	CCodeBuffer m_code;
};
