/*
 * Translates MIPS IV instructions into code-generator operations and holds the information tables
 * used to print them. A handler table leads from the primary opcode to a translator, or through
 * SPECIAL, SPECIAL2 or REGIMM to a second table. Translators take no arguments: they read
 * inherited members such as m_rs, m_rt, m_opcode and m_address, which must describe the current
 * instruction before a handler runs. What they emit goes to m_codeGen, whose operand stack carries
 * values between the helpers. An extending set reuses the protected helpers and can replace single
 * table entries.
 */
#pragma once

#include <functional>
#include "codegen/CodeGen.h"
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSInstructionInfo.h"

// The MIPS IV instruction set: the IOP's with 32-bit registers, the base of
// the EE's with 64-bit registers.
class CMA_MIPSIV : public CMIPSArchitecture
{
public:
	// The translators consult the register size while emitting: with 64 bits, the result of a
	// 32-bit operation is also sign-extended into the register's second word.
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
	// A handler carries its object with it, since SetupHandlerTables captures this. Copying the
	// object would therefore copy handlers that still call into the original.
	typedef std::function<void()> InstructionHandler;

	// Translators by primary opcode (bits 26-31), SPECIAL function (bits
	// 0-5), the third table's function (primary 0x1C, bits 0-5) and REGIMM
	// rt field.
	InstructionHandler m_primaryHandlers[64];
	// Indexed with m_opcode & 0x3F, so 64 entries cover each index that can be formed: a word
	// ending in the bits 0x21 selects ADDU.
	InstructionHandler m_specialHandlers[64];
	// SetupHandlerTables puts only Illegal here, which leaves the whole table to an extending set.
	InstructionHandler m_special2Handlers[64];
	// REGIMM uses m_rt as the index without masking it; 32 entries match the five-bit field.
	InstructionHandler m_regImmHandlers[32];

	// Copies of the information tables, so that an extending set can add to
	// them, with their descriptors.
	MIPSINSTRINFO m_primaryInfo[64];
	MIPSINSTRINFO m_specialInfo[64];
	MIPSINSTRINFO m_regImmInfo[32];
	MIPSINSTRSUBTABLE m_primaryTable;
	MIPSINSTRSUBTABLE m_specialTable;
	MIPSINSTRSUBTABLE m_regImmTable;

	// Helpers the translators share with the sets that extend this one.
	uint32_t Gpr(unsigned int reg, unsigned int word = 0) const;
	// Takes the 32-bit result on top of the operand stack and fills the second word with its sign
	// when registers have 64 bits.
	void StoreExtended(unsigned int reg);
	// For zero-extended results. It writes the second word whatever the register size.
	void StoreHighZero(unsigned int reg);
	// A pair lies on the stack with its low word below and its high word on top. The 64-bit
	// operations rely on that order, so the push and the pull must stay mirror images.
	void PushGprPair(unsigned int reg);
	void PullGprPair(unsigned int reg);
	void EmitRead(const void* proxy, unsigned int size);
	// A null extend passes the value on to StoreExtended as it was read.
	void EmitLoad(const void* proxy, unsigned int size, void (CCodeGen::*extend)());
	void EmitWrite(const void* proxy, unsigned int size);
	void EmitStore(const void* proxy, unsigned int size);
	// For helpers that take the address, a register number and the context, and leave no result on
	// the operand stack.
	void EmitUnaligned(const void* helper);
	// Balances an address that was only used through copies; without it the operand would stay on
	// the stack.
	void DropAddress();
	// Pushes a copy of the operand at the depth: the address a load or store
	// keeps for a second access.
	void PushAddressCopy(uint32_t depth);
	// Takes byte offsets into the CPU state, not register numbers.
	void CopyPair(uint32_t source, uint32_t destination);
	// Unit 0 stands for hi and lo, unit 1 for hi1 and lo1; another number throws during
	// translation.
	void Template_Mult(unsigned int unit, void (CCodeGen::*multiply)());
	void Template_Div(unsigned int unit, void (CCodeGen::*divide)());
	void CompileCoprocessor(unsigned int number);
	// Runs a code-generator operation given by member pointer.
	void CallOperation(void (CCodeGen::*operation)());

	// Primary table
	void SPECIAL();
	void REGIMM();
	void SPECIAL2();
	void J();
	void JAL();
	void BEQ();
	void BNE();
	void BLEZ();
	void BGTZ();
	void ADDI();
	void ADDIU();
	void SLTI();
	void SLTIU();
	void ANDI();
	void ORI();
	void XORI();
	void LUI();
	void COP0();
	void COP1();
	void COP2();
	void BEQL();
	void BNEL();
	void BLEZL();
	void BGTZL();
	void DADDIU();
	void LDL();
	void LDR();
	void LB();
	void LH();
	void LWL();
	void LW();
	void LBU();
	void LHU();
	void LWR();
	void LWU();
	void SB();
	void SH();
	void SWL();
	void SW();
	void SDL();
	void SDR();
	void SWR();
	void CACHE();
	void LWC1();
	void LDC2();
	void LD();
	void SWC1();
	void SDC2();
	void SD();

	// SPECIAL table
	void SLL();
	void SRL();
	void SRA();
	void SLLV();
	void SRLV();
	void SRAV();
	void JR();
	void JALR();
	void MOVZ();
	void MOVN();
	void SYSCALL();
	void BREAK();
	void SYNC();
	void MFHI();
	void MTHI();
	void MFLO();
	void MTLO();
	void DSLLV();
	void DSRLV();
	void MULT();
	void MULTU();
	void DIV();
	void DIVU();
	void ADD();
	void ADDU();
	void SUB();
	void SUBU();
	void AND();
	void OR();
	void XOR();
	void NOR();
	void SLT();
	void SLTU();
	void DADDU();
	void DSUBU();
	void DSLL();
	void DSRL();
	void DSRA();
	void DSLL32();
	void DSRL32();
	void DSRA32();

	// REGIMM table
	void BLTZ();
	void BGEZ();
	void BLTZL();
	void BGEZL();

	void Illegal();

private:
	void SetupInstructionTables();
	void SetupHandlerTables();
	// Each condition helper leaves one truth value on the operand stack, which the caller must
	// consume with a branch or an if.
	void PushConditionRsEqualsRt();
	void PushConditionRsLessOrEqualZero();
	void PushConditionRsSignClear();
	void PushConditionRtIsZero();
	void MoveConditional(bool sense);
	void LogicalWords(const CCodeGen::OPERATION& operation, bool invert);
	// The destination is a parameter because the immediate forms write rt and the register forms
	// rd.
	void SetOnLess(unsigned int rd, bool isSigned, bool immediate);
	// The amount covers the full pair, 0 to 63; the callers for the upper half add 32 themselves.
	void ShiftPairConst(void (CCodeGen::*shift)(uint8_t), uint8_t amount);
	void ShiftVariable(void (CCodeGen::*shift)());
};
