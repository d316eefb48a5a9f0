#include <cstddef>
#include "codegen/CodeGen.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuInstructionFields.h"
#include "ps2/vu/VuOperandFormats.h"
#include "ps2/vu/VuOps.h"
#include "ps2/vu/VuRegisters.h"

using namespace VuInstructionFields;
using namespace VuOperandFormats;

namespace
{
	typedef CMA_VU::INSTRUCTION INSTRUCTION;

	// Operand formats

	void Operands_FdFsI(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		const char* dest = CMA_VU::DestSuffix(Dest(word));
		FormatText(text, size, "VF%i%s, VF%i%s, I", Fd(word), dest, Fs(word), dest);
	}

	// ACC is the destination, so bits 6 to 10 are not printed: in these words they select the
	// second-level table entry.
	void Operands_AccFsI(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		const char* dest = CMA_VU::DestSuffix(Dest(word));
		FormatText(text, size, "ACC%s, VF%i%s, I", dest, Fs(word), dest);
	}

	// Operand records

	void Fill_FdFsFt(uint32_t word, VUOPERANDS& operands)
	{
		// CVuBasicBlock compares writeF with the lower word's reads. The value 0 stands for VF0
		// and for no register alike, which works because VF0 is never written.
		operands.writeF = Fd(word);
		operands.readF0 = Fs(word);
		operands.readF1 = Ft(word);
	}

	void Fill_FdFs(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Fd(word);
		operands.readF0 = Fs(word);
	}

	// The destination sits in the ft field, because bits 6 to 10 already choose the table entry.
	void Fill_FtFs(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Ft(word);
		operands.readF0 = Fs(word);
	}

	// Leaves writeF at 0: ACC is no VF, so such a word can't clash with a VF read of the lower
	// word.
	void Fill_AccFsFt(uint32_t word, VUOPERANDS& operands)
	{
		operands.readF0 = Fs(word);
		operands.readF1 = Ft(word);
	}

	void Fill_AccFs(uint32_t word, VUOPERANDS& operands)
	{
		operands.readF0 = Fs(word);
	}

	// Translators

#define UPPER_FD_FS_FT(function)                                                                                       \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Fd(i.word), Fs(i.word), Ft(i.word));                                  \
	}
// Bc is the low two bits of the word, which also take part in the table lookup, so one translator
// serves a whole family.
#define UPPER_FD_FS_FT_BC(function)                                                                                    \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Fd(i.word), Fs(i.word), Ft(i.word), Bc(i.word));                      \
	}
#define UPPER_FD_FS(function)                                                                                          \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Fd(i.word), Fs(i.word));                                              \
	}
#define UPPER_ACC_FS_FT(function)                                                                                      \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Fs(i.word), Ft(i.word));                                              \
	}
#define UPPER_ACC_FS_FT_BC(function)                                                                                   \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Fs(i.word), Ft(i.word), Bc(i.word));                                  \
	}
#define UPPER_ACC_FS(function)                                                                                         \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Fs(i.word));                                                          \
	}
#define UPPER_FT_FS(function)                                                                                          \
	void Compile_##function(const INSTRUCTION& i)                                                                      \
	{                                                                                                                  \
		VuOps::function(i.codeGen, Dest(i.word), Ft(i.word), Fs(i.word));                                              \
	}

	// Each line defines a Compile_ function that calls the VuOps function of that name. The macro
	// must match its parameter order: the fields are all plain uint32_t, so a swap would still
	// compile.
	UPPER_FD_FS_FT_BC(ADDbc)
	UPPER_FD_FS_FT_BC(SUBbc)
	UPPER_FD_FS_FT_BC(MADDbc)
	UPPER_FD_FS_FT_BC(MSUBbc)
	UPPER_FD_FS_FT_BC(MAXbc)
	UPPER_FD_FS_FT_BC(MINIbc)
	UPPER_FD_FS_FT_BC(MULbc)
	UPPER_FD_FS(MULq)
	UPPER_FD_FS(MULi)
	UPPER_FD_FS(MINIi)
	UPPER_FD_FS(ADDq)
	UPPER_FD_FS(MADDq)
	UPPER_FD_FS(ADDi)
	UPPER_FD_FS(SUBi)
	UPPER_FD_FS(MSUBi)
	UPPER_FD_FS_FT(ADD)
	UPPER_FD_FS_FT(MADD)
	UPPER_FD_FS_FT(MUL)
	UPPER_FD_FS_FT(MAX)
	UPPER_FD_FS_FT(SUB)
	UPPER_FD_FS_FT(MINI)
	UPPER_ACC_FS_FT_BC(ADDAbc)
	UPPER_ACC_FS_FT_BC(MADDAbc)
	UPPER_ACC_FS_FT_BC(MSUBAbc)
	UPPER_ACC_FS_FT_BC(MULAbc)
	UPPER_ACC_FS(MULAi)
	UPPER_ACC_FS(MADDAi)
	UPPER_ACC_FS(MSUBAi)
	UPPER_ACC_FS_FT(ADDA)
	UPPER_ACC_FS_FT(MADDA)
	UPPER_ACC_FS_FT(MULA)
	UPPER_FT_FS(ITOF0)
	UPPER_FT_FS(ITOF4)
	UPPER_FT_FS(ITOF12)
	UPPER_FT_FS(FTOI0)
	UPPER_FT_FS(FTOI4)
	UPPER_FT_FS(FTOI12)
	UPPER_FT_FS(ABS)

#undef UPPER_FD_FS_FT
#undef UPPER_FD_FS_FT_BC
#undef UPPER_FD_FS
#undef UPPER_ACC_FS_FT
#undef UPPER_ACC_FS_FT_BC
#undef UPPER_ACC_FS
#undef UPPER_FT_FS

	void Compile_OPMSUB(const INSTRUCTION& i)
	{
		// Dest is not passed: x, y and z are handled whatever the mask bits say.
		VuOps::OPMSUB(i.codeGen, Fd(i.word), Fs(i.word), Ft(i.word));
	}

	void Compile_OPMULA(const INSTRUCTION& i)
	{
		VuOps::OPMULA(i.codeGen, Fs(i.word), Ft(i.word));
	}

	void Compile_CLIP(const INSTRUCTION& i)
	{
		VuOps::CLIP(i.codeGen, Fs(i.word), Ft(i.word));
	}

	void Compile_NOP(const INSTRUCTION&) {}

	// The tables. Entries 0-3 of `table` are Vx0-Vx3, MAIN the first level.
	enum : uint32_t
	{
		// One above the last second-level table, so that 0 to 3 can index the m_vx arrays
		// directly.
		MAIN = 4,
	};

	// One row describes one decoded slot. SetupInstructionTables copies it into the handler, info
	// and operand tables, which keeps the three in step.
	struct UPPERENTRY
	{
		uint32_t table;
		// The low six bits of the word with MAIN, otherwise bits 6 to 10. It indexes the arrays
		// directly, so it must stay within 0x3F or 0x1F.
		uint32_t index;
		const char* name;
		MIPSINSTROPERANDS operands;
		CMA_VU::CompileHandler compile;
		// May be null, as for NOP; GetOperands then leaves the record zeroed.
		VUOPERANDFILLER fill;
	};

	// The bc families take four entries each, one per component.
#define BC_ENTRIES(first, name, operands, compile, fill)                                                               \
	{MAIN, first, name, operands, compile, fill}, {MAIN, first + 1, name, operands, compile, fill},                    \
	    {MAIN, first + 2, name, operands, compile, fill},                                                              \
	{                                                                                                                  \
		MAIN, first + 3, name, operands, compile, fill                                                                 \
	}

	// The order of the rows has no meaning; table and index do. In broadcast families the slot
	// must agree with the low two bits of the word: 0x18 to 0x1B are MUL by x, y, z and w, as 0x1A
	// & 3 = 2 selects z. In the second level the table number plays that part: ADDA in table 1 is
	// reached by operation 0x3D, and 0x3D & 3 = 1 selects y.
	const UPPERENTRY g_entries[] = {
	    BC_ENTRIES(0x00, "ADD", Operands_FdFsFtBc, Compile_ADDbc, Fill_FdFsFt),
	    BC_ENTRIES(0x04, "SUB", Operands_FdFsFtBc, Compile_SUBbc, Fill_FdFsFt),
	    BC_ENTRIES(0x08, "MADD", Operands_FdFsFtBc, Compile_MADDbc, Fill_FdFsFt),
	    BC_ENTRIES(0x0C, "MSUB", Operands_FdFsFtBc, Compile_MSUBbc, Fill_FdFsFt),
	    {MAIN, 0x10, "MAX", Operands_FdFsFtBc, Compile_MAXbc, Fill_FdFsFt},
	    {MAIN, 0x13, "MAX", Operands_FdFsFtBc, Compile_MAXbc, Fill_FdFsFt},
	    {MAIN, 0x17, "MINI", Operands_FdFsFtBc, Compile_MINIbc, Fill_FdFsFt},
	    BC_ENTRIES(0x18, "MUL", Operands_FdFsFtBc, Compile_MULbc, Fill_FdFsFt),
	    {MAIN, 0x1C, "MUL", Operands_FdFsQ, Compile_MULq, Fill_FdFs},
	    {MAIN, 0x1E, "MUL", Operands_FdFsI, Compile_MULi, Fill_FdFs},
	    {MAIN, 0x1F, "MINI", Operands_FdFsI, Compile_MINIi, Fill_FdFs},
	    {MAIN, 0x20, "ADD", Operands_FdFsQ, Compile_ADDq, Fill_FdFs},
	    {MAIN, 0x21, "MADD", Operands_FdFsQ, Compile_MADDq, Fill_FdFs},
	    {MAIN, 0x22, "ADD", Operands_FdFsI, Compile_ADDi, Fill_FdFs},
	    {MAIN, 0x26, "SUB", Operands_FdFsI, Compile_SUBi, Fill_FdFs},
	    {MAIN, 0x27, "MSUB", Operands_FdFsI, Compile_MSUBi, Fill_FdFs},
	    {MAIN, 0x28, "ADD", Operands_FdFsFt, Compile_ADD, Fill_FdFsFt},
	    {MAIN, 0x29, "MADD", Operands_FdFsFt, Compile_MADD, Fill_FdFsFt},
	    {MAIN, 0x2A, "MUL", Operands_FdFsFt, Compile_MUL, Fill_FdFsFt},
	    {MAIN, 0x2B, "MAX", Operands_FdFsFt, Compile_MAX, Fill_FdFsFt},
	    {MAIN, 0x2C, "SUB", Operands_FdFsFt, Compile_SUB, Fill_FdFsFt},
	    {MAIN, 0x2E, "OPMSUB", Operands_FdFsFt, Compile_OPMSUB, Fill_FdFsFt},
	    {MAIN, 0x2F, "MINI", Operands_FdFsFt, Compile_MINI, Fill_FdFsFt},

	    {0, 0x00, "ADDA", Operands_AccFsFtBc, Compile_ADDAbc, Fill_AccFsFt},
	    {1, 0x00, "ADDA", Operands_AccFsFtBc, Compile_ADDAbc, Fill_AccFsFt},
	    {1, 0x02, "MADDA", Operands_AccFsFtBc, Compile_MADDAbc, Fill_AccFsFt},
	    {2, 0x02, "MADDA", Operands_AccFsFtBc, Compile_MADDAbc, Fill_AccFsFt},
	    {3, 0x02, "MADDA", Operands_AccFsFtBc, Compile_MADDAbc, Fill_AccFsFt},
	    {0, 0x03, "MSUBA", Operands_AccFsFtBc, Compile_MSUBAbc, Fill_AccFsFt},
	    {1, 0x03, "MSUBA", Operands_AccFsFtBc, Compile_MSUBAbc, Fill_AccFsFt},
	    {2, 0x03, "MSUBA", Operands_AccFsFtBc, Compile_MSUBAbc, Fill_AccFsFt},
	    {3, 0x03, "MSUBA", Operands_AccFsFtBc, Compile_MSUBAbc, Fill_AccFsFt},
	    {0, 0x04, "ITOF0", Operands_FtFs, Compile_ITOF0, Fill_FtFs},
	    {1, 0x04, "ITOF4", Operands_FtFs, Compile_ITOF4, Fill_FtFs},
	    {2, 0x04, "ITOF12", Operands_FtFs, Compile_ITOF12, Fill_FtFs},
	    {0, 0x05, "FTOI0", Operands_FtFs, Compile_FTOI0, Fill_FtFs},
	    {1, 0x05, "FTOI4", Operands_FtFs, Compile_FTOI4, Fill_FtFs},
	    {2, 0x05, "FTOI12", Operands_FtFs, Compile_FTOI12, Fill_FtFs},
	    {0, 0x06, "MULA", Operands_AccFsFtBc, Compile_MULAbc, Fill_AccFsFt},
	    {1, 0x06, "MULA", Operands_AccFsFtBc, Compile_MULAbc, Fill_AccFsFt},
	    {2, 0x06, "MULA", Operands_AccFsFtBc, Compile_MULAbc, Fill_AccFsFt},
	    {3, 0x06, "MULA", Operands_AccFsFtBc, Compile_MULAbc, Fill_AccFsFt},
	    {1, 0x07, "ABS", Operands_FtFs, Compile_ABS, Fill_FtFs},
	    {2, 0x07, "MULA", Operands_AccFsI, Compile_MULAi, Fill_AccFs},
	    // CLIP has no operand record: it writes no VF.
	    {3, 0x07, "CLIP", Operands_Clip, Compile_CLIP, nullptr},
	    {3, 0x08, "MADDA", Operands_AccFsI, Compile_MADDAi, Fill_AccFs},
	    {3, 0x09, "MSUBA", Operands_AccFsI, Compile_MSUBAi, Fill_AccFs},
	    {0, 0x0A, "ADDA", Operands_AccFsFt, Compile_ADDA, Fill_AccFsFt},
	    {1, 0x0A, "MADDA", Operands_AccFsFt, Compile_MADDA, Fill_AccFsFt},
	    {2, 0x0A, "MULA", Operands_AccFsFt, Compile_MULA, Fill_AccFsFt},
	    {2, 0x0B, "OPMULA", Operands_AccFsFt, Compile_OPMULA, Fill_AccFsFt},
	    {3, 0x0B, "NOP", nullptr, Compile_NOP, nullptr},
	};

#undef BC_ENTRIES

	const char* const VX_NAMES[4] = {"Vx0", "Vx1", "Vx2", "Vx3"};
}

// Each descriptor holds a shift, a mask and an entry array: the low six bits for the first level,
// bits 6 to 10 for the second. They point at arrays inside this object, and first-level entries
// point at second-level descriptors, so a member-wise copy would still refer to the original.
CMA_VU::CUpper::CUpper()
    : CMIPSInstructionFactory(MIPS_REGSIZE_32)
    , m_infoTable{0, 0x3F, m_info}
    , m_vxInfoTables{{6, 0x1F, m_vxInfo[0]}, {6, 0x1F, m_vxInfo[1]}, {6, 0x1F, m_vxInfo[2]}, {6, 0x1F, m_vxInfo[3]}}
    , m_operandTable{0, 0x3F, m_operands}
    , m_vxOperandTables{{6, 0x1F, m_vxOperands[0]},
                        {6, 0x1F, m_vxOperands[1]},
                        {6, 0x1F, m_vxOperands[2]},
                        {6, 0x1F, m_vxOperands[3]}}
{
	SetupInstructionTables();
}

// Works in three steps: empty infos, then the rows of g_entries, then the links to the second
// level. Clearing has to come first, or it would wipe out filled entries.
void CMA_VU::CUpper::SetupInstructionTables()
{
	for(auto& info : m_info)
	{
		info = MipsInstrInfo::None();
	}
	for(auto& table : m_vxInfo)
	{
		for(auto& info : table)
		{
			info = MipsInstrInfo::None();
		}
	}
	for(const auto& entry : g_entries)
	{
		MIPSINSTRINFO info = MipsInstrInfo::Instruction(entry.name, entry.operands);
		// The null subTable marks a leaf, which is where GetOperands stops.
		VUOPERANDINFO operands = {entry.fill, nullptr};
		if(entry.table == MAIN)
		{
			m_handlers[entry.index] = entry.compile;
			m_info[entry.index] = info;
			m_operands[entry.index] = operands;
		}
		else
		{
			m_vxHandlers[entry.table][entry.index] = entry.compile;
			m_vxInfo[entry.table][entry.index] = info;
			m_vxOperands[entry.table][entry.index] = operands;
		}
	}
	for(unsigned int table = 0; table < 4; table++)
	{
		// No row of g_entries uses MAIN slots 0x3C to 0x3F, so the links overwrite nothing.
		m_info[0x3C + table] = MipsInstrInfo::SubTable(VX_NAMES[table], &m_vxInfoTables[table]);
		m_operands[0x3C + table] = {nullptr, &m_vxOperandTables[table]};
	}
}

// Walks the operand tables for one word without generating code. The entries set up for the second
// level have no subTable, so the walk ends there at the latest.
void CMA_VU::CUpper::GetOperands(uint32_t word, VUOPERANDS& operands) const
{
	// Cleared first because a filler sets only the fields its format has.
	operands = VUOPERANDS{};
	const VUOPERANDSUBTABLE* table = &m_operandTable;
	while(true)
	{
		const VUOPERANDINFO& entry = table->entries[(word >> table->shift) & table->mask];
		if(entry.subTable == nullptr)
		{
			if(entry.fill != nullptr)
			{
				entry.fill(word, operands);
			}
			return;
		}
		table = entry.subTable;
	}
}

// Compiles one upper word: the operation, then the load of I, then the end flag. The address is
// that of the upper word, so its lower partner lies at address - 4.
void CMA_VU::CUpper::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	uint32_t word = context->memoryMap->GetInstruction(address);
	SetupInstruction(address, word, codeGen, context);
	// The same two-level lookup as in the info tables: 0x3D with bits 6 to 10 equal to 0x05 gives
	// m_vxHandlers[1][5], which is FTOI4.
	uint32_t operation = word & 0x3F;
	CompileHandler handler =
	    (operation >= 0x3C) ? m_vxHandlers[operation - 0x3C][(word >> 6) & 0x1F] : m_handlers[operation];
	if(handler == nullptr)
	{
		EmitIllegal();
	}
	handler(INSTRUCTION{codeGen, context, address, word});
	if(word & UPPER_I_BIT)
	{
		// After the operation, which reads the I of before the pair.
		codeGen->PushConstant(context->memoryMap->GetInstruction(address - 4));
		codeGen->PullRelative(VuRegisters::I);
	}
	// The pair after this one still has to run; CVuExecutor::PartitionFunction makes no cut
	// between the two, so it stays in the same block.
	if(word & UPPER_E_BIT)
	{
		codeGen->PushConstant(1);
		codeGen->PullRelative(VuRegisters::END_FLAG);
	}
}
