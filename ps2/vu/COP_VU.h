#pragma once

#include <cstdint>
#include "mips/MIPSTableCoprocessor.h"
#include "mips/MIPSInstructionInfo.h"

struct MEMORYMAPREGION;

// The EE's coprocessor 2: VU0 in macro mode. EE code runs single vector
// operations (COP2), quadword loads and stores (LQC2, SQC2) and transfers
// on the EE's own copy of the vector registers; the arithmetic is VuOps.
class CCOP_VU : public CMIPSTableCoprocessor
{
public:
	// The compile handlers of the vector tables: plain functions, not
	// member pointers.
	typedef void (*VectorHandler)(CCodeGen* codeGen, uint32_t word);

	explicit CCOP_VU(MIPS_REGSIZE regSize);

	void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;

private:
	void SetupInstructionTables();

	void LQC2();
	void SQC2();
	void QMFC2();
	void QMTC2();
	void CFC2();
	void CTC2();
	void V();
	const MEMORYMAPREGION* FindDirectRegion(bool write) const;

	// Fields of the current word
	uint8_t m_dest = 0; // bits 21-24
	uint8_t m_ft = 0;   // bits 16-20 (rt)
	uint8_t m_fs = 0;   // bits 11-15 (rd)

	VectorHandler m_vHandlers[64] = {};
	VectorHandler m_vxHandlers[4][32] = {};
	MIPSINSTRINFO m_formatInfo[32] = {};
	MIPSINSTRINFO m_vInfo[64] = {};
	MIPSINSTRINFO m_vxInfo[4][32] = {};
	MIPSINSTRSUBTABLE m_formatTable;
	MIPSINSTRSUBTABLE m_vTable;
	MIPSINSTRSUBTABLE m_vxTables[4];
};
