#pragma once

#include <functional>
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSInstructionInfo.h"

// The MIPS IV instruction set: the IOP's with 32-bit registers, the base of
// the EE's with 64-bit registers.
class CMA_MIPSIV : public CMIPSArchitecture
{
public:
	explicit CMA_MIPSIV(MIPS_REGSIZE regSize);

	void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;

	void FormatMnemonic(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                    unsigned int size) const override;
	void FormatOperands(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                    unsigned int size) const override;
	bool IsBranch(CMIPSCpu* context, uint32_t address, uint32_t word) const override;
	uint32_t GetBranchTarget(CMIPSCpu* context, uint32_t address, uint32_t word) const override;

	// Operand formats of the information tables, shared with the sets that
	// extend this one.
	static void Operands_Jump(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                          unsigned int size);
	static void Operands_RtRsImm(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                             unsigned int size);
	static void Operands_RtImm(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                           unsigned int size);
	static void Operands_RsRtTarget(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                                unsigned int size);
	static void Operands_RsTarget(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                              unsigned int size);
	static void Operands_RtOffsetBase(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                                  unsigned int size);
	static void Operands_CacheOperation(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                                    unsigned int size);
	static void Operands_RdRsRt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                            unsigned int size);
	static void Operands_RdRtSa(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                            unsigned int size);
	static void Operands_RdRtRs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                            unsigned int size);
	static void Operands_Rs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                        unsigned int size);
	static void Operands_Rd(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                        unsigned int size);
	static void Operands_RdRs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                          unsigned int size);
	static void Operands_RsRt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                          unsigned int size);

	static uint32_t Target_Jump(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word);
	static uint32_t Target_Branch(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word);

protected:
	typedef std::function<void()> InstructionHandler;

	// Translators by primary opcode (bits 26-31), SPECIAL function (bits
	// 0-5), the third table's function (primary 0x1C, bits 0-5) and REGIMM
	// rt field.
	InstructionHandler m_primaryHandlers[64];
	InstructionHandler m_specialHandlers[64];
	InstructionHandler m_special2Handlers[64];
	InstructionHandler m_regImmHandlers[32];

	// Copies of the information tables, so that an extending set can add to
	// them, with their descriptors.
	MIPSINSTRINFO m_primaryInfo[64];
	MIPSINSTRINFO m_specialInfo[64];
	MIPSINSTRINFO m_regImmInfo[32];
	MIPSINSTRSUBTABLE m_primaryTable;
	MIPSINSTRSUBTABLE m_specialTable;
	MIPSINSTRSUBTABLE m_regImmTable;

private:
	void SetupInstructionTables();
};
