/*
 * Describes the EE's own instructions as text for the disassembler and lays them over the MIPS IV
 * tables of the base class. A word with primary opcode 0x1C goes from m_primaryInfo to g_mmiTable,
 * which picks an entry by the function bits; four of those entries lead on to a group table picked
 * by the sa field. The entry reached names the instruction and holds the callback that formats its
 * operands. The constructor relies on the base constructor having filled the tables first, since
 * the setup here overwrites or edits single entries of them.
 */
#include "mips/MA_EE.h"
#include <cstdio>
#include "mips/MIPSCpu.h"

namespace
{
	using MipsInstrInfo::Instruction;
	using MipsInstrInfo::None;
	using MipsInstrInfo::SubTable;

	const char* const* const GPR = CMIPSCpu::GPR_NAMES;

	// Most entries reuse the base class's operand formatters; E is needed only for the two layouts
	// that the EE adds.
	typedef CMA_MIPSIV M;
	typedef CMA_EE E;

	// The four MMI groups, by the sa field.
	const MIPSINSTRINFO g_mmi0Info[32] = {
	    // 0x00
	    None(),
	    Instruction("PSUBW", M::Operands_RdRsRt),
	    None(),
	    None(),
	    Instruction("PADDH", M::Operands_RdRsRt),
	    None(),
	    Instruction("PCGTH", M::Operands_RdRsRt),
	    Instruction("PMAXH", M::Operands_RdRsRt),
	    // 0x08
	    None(),
	    Instruction("PSUBB", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x10
	    Instruction("PADDSW", M::Operands_RdRsRt),
	    None(),
	    Instruction("PEXTLW", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    Instruction("PEXTLH", M::Operands_RdRsRt),
	    Instruction("PPACH", M::Operands_RdRsRt),
	    // 0x18
	    None(),
	    None(),
	    Instruction("PEXTLB", M::Operands_RdRsRt),
	    Instruction("PPACB", M::Operands_RdRsRt),
	    None(),
	    None(),
	    Instruction("PEXT5", E::Operands_RdRt),
	    None(),
	};

	// Reached through function 0x28. The position in the array is the encoding, so a row may be
	// replaced but never inserted or removed: PADDUW must stay at index 0x10.
	const MIPSINSTRINFO g_mmi1Info[32] = {
	    // 0x00
	    None(),
	    None(),
	    Instruction("PCEQW", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	    Instruction("PMINH", M::Operands_RdRsRt),
	    // 0x08
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x10
	    Instruction("PADDUW", M::Operands_RdRsRt),
	    None(),
	    Instruction("PEXTUW", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x18
	    None(),
	    None(),
	    Instruction("PEXTUB", M::Operands_RdRsRt),
	    Instruction("QFSRV", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	};

	// Reached through function 0x09, not 0x0A: the groups don't follow each other in the function
	// table.
	const MIPSINSTRINFO g_mmi2Info[32] = {
	    // 0x00
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x08
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    Instruction("PCPYLD", M::Operands_RdRsRt),
	    None(),
	    // 0x10
	    None(),
	    None(),
	    Instruction("PAND", M::Operands_RdRsRt),
	    Instruction("PXOR", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x18
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    Instruction("PROT3W", E::Operands_RdRt),
	};

	// Reached through function 0x29. A None() row stands for an sa value without an instruction
	// and keeps the later rows at their index.
	const MIPSINSTRINFO g_mmi3Info[32] = {
	    // 0x00
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x08
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    Instruction("PCPYUD", M::Operands_RdRsRt),
	    None(),
	    // 0x10
	    None(),
	    None(),
	    Instruction("POR", M::Operands_RdRsRt),
	    Instruction("PNOR", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x18
	    None(),
	    None(),
	    None(),
	    Instruction("PCPYH", E::Operands_RdRt),
	    None(),
	    None(),
	    None(),
	    None(),
	};

	// Shift, mask and entries: the index is (word >> 6) & 0x1F. For 0x70000108 that gives 4, which
	// is PADDH. The mask allows 0 to 31, so each group needs all 32 rows.
	const MIPSINSTRSUBTABLE g_mmi0Table = {6, 0x1F, g_mmi0Info};
	const MIPSINSTRSUBTABLE g_mmi1Table = {6, 0x1F, g_mmi1Info};
	const MIPSINSTRSUBTABLE g_mmi2Table = {6, 0x1F, g_mmi2Info};
	const MIPSINSTRSUBTABLE g_mmi3Table = {6, 0x1F, g_mmi3Info};

	// Primary opcode 0x1C, by function (bits 0-5).
	const MIPSINSTRINFO g_mmiInfo[64] = {
	    // 0x00
	    Instruction("MADD", M::Operands_RdRsRt),
	    None(),
	    None(),
	    None(),
	    Instruction("PLZCW", M::Operands_RdRs),
	    None(),
	    None(),
	    None(),
	    // 0x08
	    SubTable("MMI0", &g_mmi0Table),
	    SubTable("MMI2", &g_mmi2Table),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x10
	    Instruction("MFHI1", M::Operands_Rd),
	    Instruction("MTHI1", M::Operands_Rs),
	    Instruction("MFLO1", M::Operands_Rd),
	    Instruction("MTLO1", M::Operands_Rs),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x18
	    Instruction("MULT1", M::Operands_RdRsRt),
	    Instruction("MULTU1", M::Operands_RdRsRt),
	    Instruction("DIV1", M::Operands_RsRt),
	    Instruction("DIVU1", M::Operands_RsRt),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x20
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x28
	    SubTable("MMI1", &g_mmi1Table),
	    SubTable("MMI3", &g_mmi3Table),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x30
	    None(),
	    None(),
	    None(),
	    None(),
	    Instruction("PSLLH", M::Operands_RdRtSa),
	    None(),
	    Instruction("PSRLH", M::Operands_RdRtSa),
	    Instruction("PSRAH", M::Operands_RdRtSa),
	    // 0x38
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    Instruction("PSRAW", M::Operands_RdRtSa),
	};

	// No shift here, since the function is the lowest field: 0x70000108 & 0x3F is 8, which selects
	// MMI0 and then its group table.
	const MIPSINSTRSUBTABLE g_mmiTable = {0, 0x3F, g_mmiInfo};
}

// The base constructor has already set up the MIPS IV entries when this body runs. The two calls
// fill separate tables, one for translating and one for text, and an instruction has to be entered
// in both under the same index.
CMA_EE::CMA_EE()
    : CMA_MIPSIV(MIPS_REGSIZE_64)
{
	SetupHandlerTables();
	SetupInstructionTables();
}

// Changes this object's copies of the tables and not the constant MIPS IV ones, so another
// architecture object built on the same base keeps its plain MIPS IV text.
void CMA_EE::SetupInstructionTables()
{
	// The base table has None() at these three indexes. The sub-table is a constant with static
	// lifetime, so the pointer stays valid for as long as the object does.
	m_primaryInfo[0x1C] = SubTable("MMI", &g_mmiTable);
	m_primaryInfo[0x1E] = Instruction("LQ", M::Operands_RtOffsetBase);
	m_primaryInfo[0x1F] = Instruction("SQ", M::Operands_RtOffsetBase);

	// Without an operand callback, as there is no operand to print.
	m_specialInfo[0x1D] = Instruction("REEXCPT");
	// The EE's multiplies have a destination register.
	m_specialInfo[0x18].operands = M::Operands_RdRsRt;
	// Only the callback is replaced; the names MULT and MULTU and the other members stay as the
	// base class set them.
	m_specialInfo[0x19].operands = M::Operands_RdRsRt;

	// The REGIMM index is the rt field (bits 16-20), which is why these formats print rs and the
	// immediate but no rt.
	m_regImmInfo[0x18] = Instruction("MTSAB", E::Operands_RsImm);
	m_regImmInfo[0x19] = Instruction("MTSAH", E::Operands_RsImm);
}

// Prints the immediate as its raw 16 bits, without a sign: -1 appears as $FFFF. With size 0 the
// buffer isn't touched, not even for a terminator; otherwise snprintf cuts the text to fit.
void CMA_EE::Operands_RsImm(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	if(size != 0)
	{
		snprintf(text, size, "%s, $%.4X", GPR[(word >> 21) & 0x1F], word & 0xFFFF);
	}
}

// The destination comes first although its field lies lower in the word. For 0x70031788 (PEXT5),
// bits 11-15 give 2 and bits 16-20 give 3, so the text is the names of registers 2 and 3 in that
// order.
void CMA_EE::Operands_RdRt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	if(size != 0)
	{
		snprintf(text, size, "%s, %s", GPR[(word >> 11) & 0x1F], GPR[(word >> 16) & 0x1F]);
	}
}
