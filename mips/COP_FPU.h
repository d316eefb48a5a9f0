#pragma once

#include "codegen/CodeGen.h"
#include "mips/MIPSTableCoprocessor.h"
#include "mips/MIPSInstructionInfo.h"

struct MEMORYMAPREGION;

// The EE's single-precision FPU (coprocessor 1), reached through the COP1,
// LWC1 and SWC1 opcodes of the main set. Its registers, accumulator and
// FCR31 live in the register block; arithmetic is the host's SSE.
class CCOP_FPU : public CMIPSTableCoprocessor
{
public:
	explicit CCOP_FPU(MIPS_REGSIZE regSize);

	// Copies the information tables and links their descriptors; the owner
	// calls it once after construction (until then every word shows "???").
	void SetupInstructionTables();

	void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;

private:
	// Primary opcodes
	void COP1();
	void LWC1();
	void SWC1();

	// Formats (bits 21-25)
	void MFC1();
	void MTC1();
	void CTC1();
	void BC1();
	void S();
	void W();

	// S functions (bits 0-5)
	void ADD_S();
	void SUB_S();
	void MUL_S();
	void DIV_S();
	void SQRT_S();
	void ABS_S();
	void MOV_S();
	void NEG_S();
	void ADDA_S();
	void MULA_S();
	void MADD_S();
	void MSUB_S();
	void CVT_W_S();
	void MAX_S();
	void MIN_S();
	void C_EQ_S();
	void C_LT_S();
	void C_LE_S();

	// The operations are plain functions, not member pointers: calls through
	// member pointers come out wrong in the sanitizer builds of GCC 12.
	typedef void (*FpOperation)(CCodeGen& codeGen);
	void BinaryOp(FpOperation operation, uint32_t destination);
	void MultiplyAccumulate(FpOperation operation);
	void Compare(CCodeGen::CONDITION condition);
	const MEMORYMAPREGION* FindDirectRegion(bool write) const;

	// Fields of the current word, filled before dispatch.
	uint8_t m_ft = 0; // bits 16-20
	uint8_t m_fs = 0; // bits 11-15
	uint8_t m_fd = 0; // bits 6-10

	MIPSINSTRINFO m_formatInfo[32] = {};
	MIPSINSTRINFO m_bc1Info[4] = {};
	MIPSINSTRINFO m_sInfo[64] = {};
	MIPSINSTRINFO m_wInfo[64] = {};
	MIPSINSTRSUBTABLE m_formatTable;
	MIPSINSTRSUBTABLE m_bc1Table;
	MIPSINSTRSUBTABLE m_sTable;
	MIPSINSTRSUBTABLE m_wTable;
};
