/*
 * Decodes MIPS IV words in two ways: CompileInstruction passes a word to the handler that
 * translates it, and the format and branch queries look it up in information tables. Both start
 * from the primary opcode in the top six bits. The constant tables serve as templates that each
 * object copies, so a derived class can change entries for itself. The static Operands and Target
 * functions are the callbacks stored in those entries; they work from the address and the word
 * alone. A zero word is handled ahead of the tables in each of these paths.
 */
#include "mips/MA_MIPSIV.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	using MipsInstrInfo::Branch;
	using MipsInstrInfo::Instruction;
	using MipsInstrInfo::None;
	using MipsInstrInfo::SubTable;

	const char* const* const GPR = CMIPSCpu::GPR_NAMES;

	// The field helpers cut the word as MIPS lays it out. For 0x8FA40010 the primary opcode is
	// 0x23 (LW), Rs gives 29, Rt gives 4 and Immediate gives 0x10. The 5-bit masks keep register
	// numbers within 0 to 31, the range of the name table.
	unsigned int Rs(uint32_t word)
	{
		return (word >> 21) & 0x1F;
	}
	unsigned int Rt(uint32_t word)
	{
		return (word >> 16) & 0x1F;
	}
	unsigned int Rd(uint32_t word)
	{
		return (word >> 11) & 0x1F;
	}
	unsigned int Sa(uint32_t word)
	{
		return (word >> 6) & 0x1F;
	}
	// Not sign-extended: the formatters show the 16 bits as they are encoded.
	unsigned int Immediate(uint32_t word)
	{
		return word & 0xFFFF;
	}

	// Writes nothing at all when size is 0. Otherwise vsnprintf cuts the text to size - 1
	// characters and ends it with a zero, so the formatters needn't check lengths.
	void Format(char* text, unsigned int size, const char* format, ...)
	{
		if(size == 0)
		{
			return;
		}
		va_list arguments;
		va_start(arguments, format);
		vsnprintf(text, size, format, arguments);
		va_end(arguments);
	}

	typedef CMA_MIPSIV M;

	// A name without callbacks: shown as "???".
	constexpr MIPSINSTRINFO Unnamed(const char* name)
	{
		// The members are filled by position, so the order has to follow the structure's
		// declaration.
		return {name, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
	}

	// Leaves the text and the branch questions to the callbacks for the coprocessor with this
	// number. Loads and stores such as LWC1 and SDC2 use it too, not just the COP opcodes.
	constexpr MIPSINSTRINFO Coprocessor(const char* name, uint32_t number)
	{
		return {name,
		        nullptr,
		        number,
		        InstrInfoCoprocessorMnemonic,
		        InstrInfoCoprocessorOperands,
		        InstrInfoCoprocessorIsBranch,
		        InstrInfoCoprocessorGetBranchTarget};
	}

	// Indexed by bits 26-31. SPECIAL and REGIMM have no sub-table here, because theirs are members
	// of each object and are linked in SetupInstructionTables. Entries such as LL and PREF carry a
	// name but no operand format.
	const MIPSINSTRINFO g_primaryInfo[64] = {
	    // 0x00
	    SubTable("SPECIAL"),
	    SubTable("REGIMM"),
	    Branch("J", M::Operands_Jump, M::Target_Jump),
	    Branch("JAL", M::Operands_Jump, M::Target_Jump),
	    Branch("BEQ", M::Operands_RsRtTarget, M::Target_Branch),
	    Branch("BNE", M::Operands_RsRtTarget, M::Target_Branch),
	    Branch("BLEZ", M::Operands_RsTarget, M::Target_Branch),
	    Branch("BGTZ", M::Operands_RsTarget, M::Target_Branch),
	    // 0x08
	    Instruction("ADDI", M::Operands_RtRsImm),
	    Instruction("ADDIU", M::Operands_RtRsImm),
	    Instruction("SLTI", M::Operands_RtRsImm),
	    Instruction("SLTIU", M::Operands_RtRsImm),
	    Instruction("ANDI", M::Operands_RtRsImm),
	    Instruction("ORI", M::Operands_RtRsImm),
	    Instruction("XORI", M::Operands_RtRsImm),
	    Instruction("LUI", M::Operands_RtImm),
	    // 0x10
	    Coprocessor("COP0", 0),
	    Coprocessor("COP1", 1),
	    Coprocessor("COP2", 2),
	    Unnamed("COP1X"),
	    Branch("BEQL", M::Operands_RsRtTarget, M::Target_Branch),
	    Branch("BNEL", M::Operands_RsRtTarget, M::Target_Branch),
	    Branch("BLEZL", M::Operands_RsTarget, M::Target_Branch),
	    Branch("BGTZL", M::Operands_RsTarget, M::Target_Branch),
	    // 0x18
	    Instruction("DADDI", M::Operands_RtRsImm),
	    Instruction("DADDIU", M::Operands_RtRsImm),
	    Instruction("LDL", M::Operands_RtOffsetBase),
	    Instruction("LDR", M::Operands_RtOffsetBase),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x20
	    Instruction("LB", M::Operands_RtOffsetBase),
	    Instruction("LH", M::Operands_RtOffsetBase),
	    Instruction("LWL", M::Operands_RtOffsetBase),
	    Instruction("LW", M::Operands_RtOffsetBase),
	    Instruction("LBU", M::Operands_RtOffsetBase),
	    Instruction("LHU", M::Operands_RtOffsetBase),
	    Instruction("LWR", M::Operands_RtOffsetBase),
	    Instruction("LWU", M::Operands_RtOffsetBase),
	    // 0x28
	    Instruction("SB", M::Operands_RtOffsetBase),
	    Instruction("SH", M::Operands_RtOffsetBase),
	    Instruction("SWL", M::Operands_RtOffsetBase),
	    Instruction("SW", M::Operands_RtOffsetBase),
	    Instruction("SDL", M::Operands_RtOffsetBase),
	    Instruction("SDR", M::Operands_RtOffsetBase),
	    Instruction("SWR", M::Operands_RtOffsetBase),
	    Instruction("CACHE", M::Operands_CacheOperation),
	    // 0x30
	    Instruction("LL"),
	    Coprocessor("LWC1", 1),
	    None(),
	    Instruction("PREF"),
	    Instruction("LLD"),
	    None(),
	    Coprocessor("LDC2", 2),
	    Instruction("LD", M::Operands_RtOffsetBase),
	    // 0x38
	    Instruction("SC"),
	    Coprocessor("SWC1", 1),
	    None(),
	    None(),
	    Instruction("SCD"),
	    None(),
	    Coprocessor("SDC2", 2),
	    Instruction("SD", M::Operands_RtOffsetBase),
	};

	// Indexed by the function, bits 0-5. JR and JALR are branches with a null target callback:
	// they jump to the address in a register, which can't be told from the word.
	const MIPSINSTRINFO g_specialInfo[64] = {
	    // 0x00
	    Instruction("SLL", M::Operands_RdRtSa),
	    None(),
	    Instruction("SRL", M::Operands_RdRtSa),
	    Instruction("SRA", M::Operands_RdRtSa),
	    Instruction("SLLV", M::Operands_RdRtRs),
	    None(),
	    Instruction("SRLV", M::Operands_RdRtRs),
	    Instruction("SRAV", M::Operands_RdRtRs),
	    // 0x08
	    Branch("JR", M::Operands_Rs, nullptr),
	    Branch("JALR", M::Operands_RdRs, nullptr),
	    Instruction("MOVZ", M::Operands_RdRsRt),
	    Instruction("MOVN", M::Operands_RdRsRt),
	    Instruction("SYSCALL"),
	    Instruction("BREAK"),
	    None(),
	    Instruction("SYNC"),
	    // 0x10
	    Instruction("MFHI", M::Operands_Rd),
	    Instruction("MTHI", M::Operands_Rs),
	    Instruction("MFLO", M::Operands_Rd),
	    Instruction("MTLO", M::Operands_Rs),
	    Instruction("DSLLV", M::Operands_RdRtRs),
	    None(),
	    Instruction("DSRLV", M::Operands_RdRtRs),
	    Instruction("DSRAV", M::Operands_RdRtRs),
	    // 0x18
	    Instruction("MULT", M::Operands_RsRt),
	    Instruction("MULTU", M::Operands_RsRt),
	    Instruction("DIV", M::Operands_RsRt),
	    Instruction("DIVU", M::Operands_RsRt),
	    Instruction("DMULT", M::Operands_RsRt),
	    Instruction("DMULTU", M::Operands_RsRt),
	    Instruction("DDIV", M::Operands_RsRt),
	    Instruction("DDIVU", M::Operands_RsRt),
	    // 0x20
	    Instruction("ADD", M::Operands_RdRsRt),
	    Instruction("ADDU", M::Operands_RdRsRt),
	    Instruction("SUB", M::Operands_RdRsRt),
	    Instruction("SUBU", M::Operands_RdRsRt),
	    Instruction("AND", M::Operands_RdRsRt),
	    Instruction("OR", M::Operands_RdRsRt),
	    Instruction("XOR", M::Operands_RdRsRt),
	    Instruction("NOR", M::Operands_RdRsRt),
	    // 0x28
	    None(),
	    None(),
	    Instruction("SLT", M::Operands_RdRsRt),
	    Instruction("SLTU", M::Operands_RdRsRt),
	    Instruction("DADD"),
	    Instruction("DADDU", M::Operands_RdRsRt),
	    Instruction("DSUB"),
	    Instruction("DSUBU", M::Operands_RdRsRt),
	    // 0x30
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    // 0x38
	    Instruction("DSLL", M::Operands_RdRtSa),
	    None(),
	    Instruction("DSRL", M::Operands_RdRtSa),
	    Instruction("DSRA", M::Operands_RdRtSa),
	    Instruction("DSLL32", M::Operands_RdRtSa),
	    None(),
	    Instruction("DSRL32", M::Operands_RdRtSa),
	    Instruction("DSRA32", M::Operands_RdRtSa),
	};

	// Indexed by the rt field, which holds an operation here and no register. Only the first four
	// of the 32 rows are filled; a derived class can use the others.
	const MIPSINSTRINFO g_regImmInfo[32] = {
	    Branch("BLTZ", M::Operands_RsTarget, M::Target_Branch),
	    Branch("BGEZ", M::Operands_RsTarget, M::Target_Branch),
	    Branch("BLTZL", M::Operands_RsTarget, M::Target_Branch),
	    Branch("BGEZL", M::Operands_RsTarget, M::Target_Branch),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	    None(),
	};
}

// Within this constructor the calls reach this class's own setup, even if a derived class has
// functions of the same names. The derived constructor makes its changes afterwards, on tables
// that are already filled.
CMA_MIPSIV::CMA_MIPSIV(MIPS_REGSIZE regSize)
    : CMIPSArchitecture(regSize)
{
	SetupInstructionTables();
	SetupHandlerTables();
}

void CMA_MIPSIV::SetupInstructionTables()
{
	// The size is taken from the destination, so each constant table must have as many rows as its
	// member array: 64, 64 and 32.
	memcpy(m_primaryInfo, g_primaryInfo, sizeof(m_primaryInfo));
	memcpy(m_specialInfo, g_specialInfo, sizeof(m_specialInfo));
	memcpy(m_regImmInfo, g_regImmInfo, sizeof(m_regImmInfo));

	// Shift, mask and entries, so that the index is (word >> shift) & mask. These hold pointers
	// into this very object; a plain copy of it would go on using the first object's arrays.
	m_primaryTable = {26, 0x3F, m_primaryInfo};
	m_specialTable = {0, 0x3F, m_specialInfo};
	m_regImmTable = {16, 0x1F, m_regImmInfo};

	// Has to follow the copying, which would overwrite the links with the empty ones of the
	// constant table.
	m_primaryInfo[0x00].subTable = &m_specialTable;
	m_primaryInfo[0x01].subTable = &m_regImmTable;
}

// The handlers take no arguments: SetupInstruction stores the address, the fields and the code
// generator in the object first, and the handler works from there. One object can therefore
// translate only one instruction at a time.
void CMA_MIPSIV::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	uint32_t word = context->memoryMap->GetInstruction(address);
	SetupInstruction(address, word, codeGen, context);
	// A zero word is the usual NOP, formally SLL with register 0 as its destination, so it needs
	// no code. The test comes after SetupInstruction, so the stored state belongs to this
	// instruction even then.
	if(word == 0)
	{
		return;
	}
	// The word is unsigned, so the shift gives 0 to 63 and stays inside the table.
	m_primaryHandlers[word >> 26]();
}

void CMA_MIPSIV::FormatMnemonic(CMIPSCpu* context, uint32_t, uint32_t word, char* text, unsigned int size) const
{
	// Without this test the tables would name the word SLL.
	if(word == 0)
	{
		InstrInfoCopyText("NOP", text, size);
		return;
	}
	InstrInfoTableMnemonic(&m_primaryTable, context, word, text, size);
}

void CMA_MIPSIV::FormatOperands(CMIPSCpu* context, uint32_t address, uint32_t word, char* text, unsigned int size) const
{
	if(word == 0)
	{
		// Writes an empty text instead of just returning, so the caller's buffer doesn't keep the
		// operands of an earlier instruction.
		InstrInfoCopyText("", text, size);
		return;
	}
	InstrInfoTableOperands(&m_primaryTable, context, address, word, text, size);
}

bool CMA_MIPSIV::IsBranch(CMIPSCpu* context, uint32_t address, uint32_t word) const
{
	// Gives the same answer the SLL entry would stand for, without walking the tables.
	if(word == 0)
	{
		return false;
	}
	return InstrInfoTableIsBranch(&m_primaryTable, context, address, word);
}

// The 0 returned for a NOP can't be told from a real target at address 0, so IsBranch is the one
// to ask whether there is a target.
uint32_t CMA_MIPSIV::GetBranchTarget(CMIPSCpu* context, uint32_t address, uint32_t word) const
{
	if(word == 0)
	{
		return 0;
	}
	return InstrInfoTableGetBranchTarget(&m_primaryTable, context, address, word);
}

void CMA_MIPSIV::Operands_Jump(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                               char* text, unsigned int size)
{
	// Shows the absolute address and not the 26-bit field, using the same calculation as the
	// branch target query.
	Format(text, size, "$%.8X", Target_Jump(info, context, address, word));
}

// The destination rt is printed first, as in assembly source, although rs comes first in the word.
// A negative immediate shows as its bits: -1 is $FFFF.
void CMA_MIPSIV::Operands_RtRsImm(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                  unsigned int size)
{
	Format(text, size, "%s, %s, $%.4X", GPR[Rt(word)], GPR[Rs(word)], Immediate(word));
}

void CMA_MIPSIV::Operands_RtImm(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	Format(text, size, "%s, $%.4X", GPR[Rt(word)], Immediate(word));
}

// Compare-and-branch has no destination, so the registers keep the order of their fields, rs then
// rt.
void CMA_MIPSIV::Operands_RsRtTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                                     char* text, unsigned int size)
{
	Format(text, size, "%s, %s, $%.8X", GPR[Rs(word)], GPR[Rt(word)], Target_Branch(info, context, address, word));
}

// For the branches that test one register against zero. The REGIMM ones use it as well, since
// their rt field is taken by the operation.
void CMA_MIPSIV::Operands_RsTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                                   char* text, unsigned int size)
{
	Format(text, size, "%s, $%.8X", GPR[Rs(word)], Target_Branch(info, context, address, word));
}

// For 0x8FA40010 this prints the name of register 4, then $0010 and the name of register 29 in
// brackets. A negative offset isn't shown with a sign: -16 appears as $FFF0.
void CMA_MIPSIV::Operands_RtOffsetBase(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                       unsigned int size)
{
	Format(text, size, "%s, $%.4X(%s)", GPR[Rt(word)], Immediate(word), GPR[Rs(word)]);
}

// The rt field is the number of the cache operation here, so it is printed as two hex digits and
// not looked up as a register name.
void CMA_MIPSIV::Operands_CacheOperation(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                         unsigned int size)
{
	Format(text, size, "$%.2X, $%.4X(%s)", Rt(word), Immediate(word), GPR[Rs(word)]);
}

void CMA_MIPSIV::Operands_RdRsRt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                 unsigned int size)
{
	Format(text, size, "%s, %s, %s", GPR[Rd(word)], GPR[Rs(word)], GPR[Rt(word)]);
}

// The amount is shown as encoded. DSLL32 by 40 bits carries 8 in its sa field, and the text shows
// 8.
void CMA_MIPSIV::Operands_RdRtSa(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                 unsigned int size)
{
	Format(text, size, "%s, %s, %i", GPR[Rd(word)], GPR[Rt(word)], Sa(word));
}

// The value to shift (rt) comes before the register with the amount (rs), the reverse of the usual
// rs, rt order.
void CMA_MIPSIV::Operands_RdRtRs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                 unsigned int size)
{
	Format(text, size, "%s, %s, %s", GPR[Rd(word)], GPR[Rt(word)], GPR[Rs(word)]);
}

void CMA_MIPSIV::Operands_Rs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	Format(text, size, "%s", GPR[Rs(word)]);
}

void CMA_MIPSIV::Operands_Rd(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	Format(text, size, "%s", GPR[Rd(word)]);
}

void CMA_MIPSIV::Operands_RdRs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	Format(text, size, "%s, %s", GPR[Rd(word)], GPR[Rs(word)]);
}

// For multiplies and divides whose results go to HI and LO, which the text doesn't mention. An
// architecture with a destination register replaces this callback in its own table.
void CMA_MIPSIV::Operands_RsRt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
{
	Format(text, size, "%s, %s", GPR[Rs(word)], GPR[Rt(word)]);
}

uint32_t CMA_MIPSIV::Target_Jump(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word)
{
	// The 26 bits count words and give the low 28 bits of the address; the top four come from the
	// instruction after the jump. At 0x80001000 the word 0x0C000800 gives 0x80002000. The + 4
	// matters at the end of a region: a jump at 0x8FFFFFFC lands in the one that starts at
	// 0x90000000.
	return ((address + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
}

uint32_t CMA_MIPSIV::Target_Branch(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word)
{
	// The offset counts from the instruction after the branch, so an offset of -4 bytes makes a
	// branch at 0x1000 lead to itself. The sum is unsigned and wraps at 32 bits, which is what
	// lets backward offsets work.
	return address + 4 + CMIPSCpu::GetBranchOffset(word);
}
