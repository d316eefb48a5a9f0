#pragma once

#include "mips/MA_MIPSIV.h"

// The Emotion Engine's instruction set: MIPS IV with 64-bit registers plus
// the quadword load and store, the shift-amount register, the second
// multiply unit (HI1, LO1), the multiply-accumulate and the multimedia
// instructions on the 128-bit general registers.
class CMA_EE : public CMA_MIPSIV
{
public:
	CMA_EE();

	// Operand formats of the EE's own entries.
	static void Operands_RsImm(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                           unsigned int size);
	static void Operands_RdRt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                          unsigned int size);

private:
	// The four MMI groups, by the sa field (bits 6-10).
	InstructionHandler m_mmi0Handlers[32];
	InstructionHandler m_mmi1Handlers[32];
	InstructionHandler m_mmi2Handlers[32];
	InstructionHandler m_mmi3Handlers[32];

	void SetupHandlerTables();
	void SetupInstructionTables();

	// rd = rs op rt on the whole 128 bits.
	void SimdBinary(void (CCodeGen::*operation)());
	// rd = rt with each lane shifted by the amount.
	void SimdShift(void (CCodeGen::*shift)(uint8_t), uint8_t amount);
	// SA = ((rs ^ immediate) & mask) << shift.
	void SetShiftAmount(uint32_t mask, uint8_t shift);
	// The word rt.w(source) with its low halfword in both halves.
	void PushHalfwordPair(unsigned int source);

	// Primary table
	void LQ();
	void SQ();

	// SPECIAL table
	void REEXCPT();

	// REGIMM table
	void MTSAB();
	void MTSAH();

	// MMI table
	void MADD();
	void PLZCW();
	void MMI0();
	void MMI2();
	void MFHI1();
	void MTHI1();
	void MFLO1();
	void MTLO1();
	void MULT1();
	void MULTU1();
	void DIV1();
	void DIVU1();
	void MMI1();
	void MMI3();
	void PSLLH();
	void PSRLH();
	void PSRAH();
	void PSRAW();

	// MMI0
	void PSUBW();
	void PADDH();
	void PCGTH();
	void PMAXH();
	void PSUBB();
	void PADDSW();
	void PEXTLW();
	void PEXTLH();
	void PPACH();
	void PEXTLB();
	void PPACB();
	void PEXT5();

	// MMI1
	void PCEQW();
	void PMINH();
	void PADDUW();
	void PEXTUW();
	void PEXTUB();
	void QFSRV();

	// MMI2
	void PCPYLD();
	void PAND();
	void PXOR();
	void PROT3W();

	// MMI3
	void PCPYUD();
	void POR();
	void PNOR();
	void PCPYH();
};
