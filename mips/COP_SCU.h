#pragma once

#include "mips/MIPSCoprocessor.h"

// The EE's system coprocessor (coprocessor 0): register moves, the CPCOND0
// branches and the exception-return and interrupt-enable instructions. Its
// registers live in the register block's cop0 area.
class CCOP_SCU : public CMIPSCoprocessor
{
public:
	explicit CCOP_SCU(MIPS_REGSIZE regSize);

	void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;

	void FormatMnemonic(uint32_t word, char* text) const override;
	void FormatOperands(uint32_t address, uint32_t word, char* text) const override;
	uint32_t GetBranchTarget(uint32_t address, uint32_t word) const override;
	bool IsBranch(uint32_t word) const override;

private:
	void MFC0();
	void MTC0();
	void BC0();
	void C0();
	void ERET();
	void EI();
	void DI();
	void SetStatusBits(uint32_t mask, bool set);
};
