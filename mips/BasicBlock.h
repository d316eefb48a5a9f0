#pragma once

#include <cstdint>
#include "codegen/BlockRunner.h"
#include "codegen/CodeBuffer.h"
#include "mips/MIPSCpu.h"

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
	bool IsCompiled() const
	{
		return !m_code.IsEmpty();
	}

	// Runs the code and moves the PC on; returns the block's instruction
	// count. Must run under a CBlockRunner guard (the executor's loop).
	// Inline with the accessors below: this is the executor's path between
	// two blocks.
	uint32_t Execute()
	{
		MIPSCPUSTATE& state = m_context.state;
		// Register 0 reads as zero in generated code; keep the context in
		// step with it whatever the host side stored there. (Inlined into
		// the executor's loop, this needs no frame of its own: the loop's
		// frame is set up and realigned once per executor call, not per
		// block.)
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

	uint32_t GetBeginAddress() const
	{
		return m_beginAddress;
	}
	uint32_t GetEndAddress() const
	{
		return m_endAddress;
	}
	uint32_t GetInstructionCount() const
	{
		return (m_endAddress - m_beginAddress) / 4 + 1;
	}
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
