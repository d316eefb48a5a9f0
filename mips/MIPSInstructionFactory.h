#pragma once

#include <cstdint>

class CCodeGen;
class CMIPSCpu;

enum MIPS_REGSIZE
{
	MIPS_REGSIZE_32 = 0,
	MIPS_REGSIZE_64 = 1,
};

// Root of every instruction set: translates one guest instruction at a time
// for the code generator. The members below are valid only during one
// CompileInstruction; translation is not re-entrant.
class CMIPSInstructionFactory
{
public:
	explicit CMIPSInstructionFactory(MIPS_REGSIZE regSize);
	virtual ~CMIPSInstructionFactory() = default;

	CMIPSInstructionFactory(const CMIPSInstructionFactory&) = delete;
	CMIPSInstructionFactory& operator=(const CMIPSInstructionFactory&) = delete;

	virtual void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) = 0;

	MIPS_REGSIZE GetRegSize() const;

protected:
	// Records the arguments and decodes the word's fields.
	void SetupInstruction(uint32_t address, uint32_t opcode, CCodeGen* codeGen, CMIPSCpu* context);

	// Throws "Illegal instruction.".
	[[noreturn]] void EmitIllegal();

	// Leaves the physical address of rs + the sign-extended immediate on
	// the operand stack, through the context's address translator (inline
	// when the context describes it as windows).
	void EmitEffectiveAddress();
	// With the condition on the operand stack: the delayed jump is taken
	// when (condition != 0) equals the sense.
	void EmitBranch(bool sense);
	// As EmitBranch, but a branch not taken leaves the block before its
	// delay slot runs.
	void EmitBranchLikely(bool sense);
	uint32_t GetBranchTargetAddress() const;

	CCodeGen* m_codeGen = nullptr;
	CMIPSCpu* m_context = nullptr;
	uint32_t m_opcode = 0;
	uint32_t m_address = 0;
	MIPS_REGSIZE m_regSize;

	// Fields of m_opcode, filled before dispatch.
	uint8_t m_rs = 0;         // bits 21-25
	uint8_t m_rt = 0;         // bits 16-20
	uint8_t m_rd = 0;         // bits 11-15
	uint8_t m_sa = 0;         // bits 6-10
	uint16_t m_immediate = 0; // bits 0-15
};
