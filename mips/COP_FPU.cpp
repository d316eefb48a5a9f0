/*
 * Translates coprocessor 1 instructions into calls on a stack-based code generator, and describes
 * the same instructions for disassembly. CompileInstruction stores the word's register fields and
 * descends through COP1, then BC1, S or W, to the method that emits the code. That code works on
 * the CPU's register block, where a compare leaves a flag in FCSR for a later BC1 to test. The
 * entry lists feed only the disassembly tables, so a new instruction needs both an entry and a
 * case.
 */
#include "mips/COP_FPU.h"
#include <cstdarg>
#include <cstdio>
#include "codegen/CodeGen.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryAccess.h"
#include "mips/MemoryMap.h"

namespace
{
	using MipsInstrInfo::Instruction;
	using MipsInstrInfo::None;
	using MipsInstrInfo::SubTable;

	const uint32_t OFFSET_ACC = offsetof(MIPSCPUSTATE, fpuAcc);
	const uint32_t OFFSET_FCSR = offsetof(MIPSCPUSTATE, fcsr);
	const uint32_t DIVIDE_BY_ZERO_RESULT = 0x7F7FFFFF; // the largest finite single

	uint32_t Fpr(unsigned int reg)
	{
		return MIPSCPUSTATE_OFFSET::FPR(reg);
	}

	// CC0 is bit 23, CC1 to CC7 are bits 25 to 31.
	uint32_t ConditionMask(unsigned int cc)
	{
		// CC0 needs a case of its own, as the shift would give bit 24. For cc = 1 the shift gives
		// 1 << 25, or 0x02000000.
		return (cc == 0) ? 0x00800000 : (1U << (24 + cc));
	}

	template <typename Function> const void* HostFunction(Function* function)
	{
		return reinterpret_cast<const void*>(function);
	}

	unsigned int Ft(uint32_t word)
	{
		return (word >> 16) & 0x1F;
	}
	unsigned int Fs(uint32_t word)
	{
		return (word >> 11) & 0x1F;
	}
	unsigned int Fd(uint32_t word)
	{
		return (word >> 6) & 0x1F;
	}

	// Text that doesn't fit is cut and still ends with a zero; a size of 0 leaves the buffer
	// untouched.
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

	uint32_t Target_Branch(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word)
	{
		// The offset counts from the delay slot, and a negative one wraps back in unsigned
		// arithmetic: at 0x00100000 an offset of -8 gives 0x000FFFFC.
		return address + 4 + static_cast<uint32_t>(CMIPSCpu::GetBranchOffset(word));
	}

	void Operands_FtOffsetBase(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "F%i, $%.4X(%s)", Ft(word), word & 0xFFFF, CMIPSCpu::GPR_NAMES[(word >> 21) & 0x1F]);
	}

	void Operands_RtFs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "%s, F%i", CMIPSCpu::GPR_NAMES[Ft(word)], Fs(word));
	}

	void Operands_RtFcr(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "%s, FCR%i", CMIPSCpu::GPR_NAMES[Ft(word)], Fs(word));
	}

	void Operands_CcTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                       unsigned int size)
	{
		// A branch keeps its condition number in bits 18-20, a compare in bits 8-10.
		Format(text, size, "CC%i, $%.8X", (word >> 18) & 7, Target_Branch(info, context, address, word));
	}

	void Operands_FdFsFt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "F%i, F%i, F%i", Fd(word), Fs(word), Ft(word));
	}

	void Operands_FdFt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "F%i, F%i", Fd(word), Ft(word));
	}

	void Operands_FdFs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "F%i, F%i", Fd(word), Fs(word));
	}

	void Operands_FsFt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "F%i, F%i", Fs(word), Ft(word));
	}

	void Operands_CcFsFt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		Format(text, size, "CC%i, F%i, F%i", (word >> 8) & 7, Fs(word), Ft(word));
	}

	constexpr MIPSINSTRINFO Branch(const char* name)
	{
		return MipsInstrInfo::Branch(name, Operands_CcTarget, Target_Branch);
	}

	struct NAMEDENTRY
	{
		unsigned int index;
		MIPSINSTRINFO info;
	};

	const NAMEDENTRY g_primaryEntries[] = {
	    {0x11, SubTable("COP1")},
	    {0x31, Instruction("LWC1", Operands_FtOffsetBase)},
	    {0x39, Instruction("SWC1", Operands_FtOffsetBase)},
	};

	const NAMEDENTRY g_formatEntries[] = {
	    {0x00, Instruction("MFC1", Operands_RtFs)},
	    {0x04, Instruction("MTC1", Operands_RtFs)},
	    {0x06, Instruction("CTC1", Operands_RtFcr)},
	    {0x08, SubTable("BC1")},
	    {0x10, SubTable("S")},
	    {0x14, SubTable("W")},
	};

	// Bit 0 of the index is the flag state that branches, and bit 1 marks the likely forms; BC1
	// decodes the same two bits.
	const NAMEDENTRY g_bc1Entries[] = {
	    {0, Branch("BC1F")},
	    {1, Branch("BC1T")},
	    {2, Branch("BC1FL")},
	    {3, Branch("BC1TL")},
	};

	// Each operand formatter has to match the registers its method uses: SQRT.S reads ft instead
	// of fs, and ADDA.S and MULA.S have no fd because they write the accumulator.
	const NAMEDENTRY g_sEntries[] = {
	    {0x00, Instruction("ADD.S", Operands_FdFsFt)},  {0x01, Instruction("SUB.S", Operands_FdFsFt)},
	    {0x02, Instruction("MUL.S", Operands_FdFsFt)},  {0x03, Instruction("DIV.S", Operands_FdFsFt)},
	    {0x04, Instruction("SQRT.S", Operands_FdFt)},   {0x05, Instruction("ABS.S", Operands_FdFs)},
	    {0x06, Instruction("MOV.S", Operands_FdFs)},    {0x07, Instruction("NEG.S", Operands_FdFs)},
	    {0x18, Instruction("ADDA.S", Operands_FsFt)},   {0x1A, Instruction("MULA.S", Operands_FsFt)},
	    {0x1C, Instruction("MADD.S", Operands_FdFsFt)}, {0x1D, Instruction("MSUB.S", Operands_FdFsFt)},
	    {0x24, Instruction("CVT.W.S", Operands_FdFs)},  {0x28, Instruction("MAX.S", Operands_FdFsFt)},
	    {0x29, Instruction("MIN.S", Operands_FdFsFt)},  {0x32, Instruction("C.EQ.S", Operands_CcFsFt)},
	    {0x34, Instruction("C.LT.S", Operands_CcFsFt)}, {0x36, Instruction("C.LE.S", Operands_CcFsFt)},
	};

	const NAMEDENTRY g_wEntries[] = {
	    {0x20, Instruction("CVT.S.W", Operands_FdFs)},
	};

	// Clears the whole table before copying the entries, so a gap holds None. Each index must be
	// below TABLE_SIZE.
	template <size_t TABLE_SIZE, size_t ENTRY_COUNT>
	void FillTable(MIPSINSTRINFO (&table)[TABLE_SIZE], const NAMEDENTRY (&entries)[ENTRY_COUNT])
	{
		for(auto& info : table)
		{
			info = None();
		}
		for(const auto& entry : entries)
		{
			table[entry.index] = entry.info;
		}
	}
}

// Each descriptor holds a shift, a mask and the table they index: for the formats, (word >> 21) &
// 0x1F. The descriptors refer to arrays inside this object, and the tables in turn to the
// descriptors, so a copied object would still refer to the original.
CCOP_FPU::CCOP_FPU(MIPS_REGSIZE regSize)
    : CMIPSTableCoprocessor(regSize)
    , m_formatTable{21, 0x1F, m_formatInfo}
    , m_bc1Table{16, 0x03, m_bc1Info}
    , m_sTable{0, 0x3F, m_sInfo}
    , m_wTable{0, 0x3F, m_wInfo}
{
}

void CCOP_FPU::SetupInstructionTables()
{
	FillTable(m_primaryInfo, g_primaryEntries);
	FillTable(m_formatInfo, g_formatEntries);
	FillTable(m_bc1Info, g_bc1Entries);
	FillTable(m_sInfo, g_sEntries);
	FillTable(m_wInfo, g_wEntries);

	// Linked only after the fills, since FillTable overwrites whole entries and would wipe the
	// links.
	m_primaryInfo[0x11].subTable = &m_formatTable;
	m_formatInfo[0x08].subTable = &m_bc1Table;
	m_formatInfo[0x10].subTable = &m_sTable;
	m_formatInfo[0x14].subTable = &m_wTable;
}

void CCOP_FPU::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	uint32_t word = context->memoryMap->GetInstruction(address);
	SetupInstruction(address, word, codeGen, context);
	// The fields must be set before the dispatch, as the methods below read them. For 0x460208C0
	// they are ft = 2, fs = 1 and fd = 3; the top six bits give 0x11, the format is 0x10 and the
	// function 0, so ADD_S emits F3 = F1 + F2.
	m_ft = static_cast<uint8_t>(Ft(word));
	m_fs = static_cast<uint8_t>(Fs(word));
	m_fd = static_cast<uint8_t>(Fd(word));
	switch(word >> 26)
	{
	case 0x11:
		COP1();
		break;
	case 0x31:
		LWC1();
		break;
	case 0x39:
		SWC1();
		break;
	default:
		EmitIllegal();
	}
}

void CCOP_FPU::COP1()
{
	switch(m_rs)
	{
	case 0x00:
		MFC1();
		break;
	case 0x04:
		MTC1();
		break;
	case 0x06:
		CTC1();
		break;
	case 0x08:
		BC1();
		break;
	case 0x10:
		S();
		break;
	case 0x14:
		W();
		break;
	default:
		// CFC1 (0x02) included: FCR31 can't be read back.
		EmitIllegal();
	}
}

// The main RAM mapped at address 0 is accessed directly by the generated
// code, the rest through the proxies, as the main set does.
const MEMORYMAPREGION* CCOP_FPU::FindDirectRegion(bool write) const
{
	CMemoryMap& memoryMap = *m_context->memoryMap;
	const MEMORYMAPREGION* region = memoryMap.FindRegion(write ? CMemoryMap::MAP_WRITE : CMemoryMap::MAP_READ, 0);
	// The end is inclusive, so a region ending below 3 can't hold a word, and the callers' end + 2
	// - 4 would wrap for an end of 0 or 1.
	if(region == nullptr || region->type != MEMORYMAPREGION::MEMORY || region->start != 0 || region->end < 3)
	{
		return nullptr;
	}
	// A direct store would bypass the notify handler, so its presence sends the store through the
	// proxy. The check is made during translation; code already compiled doesn't follow a later
	// change.
	if(write && memoryMap.HasWriteNotifyHandler())
	{
		return nullptr;
	}
	return region;
}

void CCOP_FPU::LWC1()
{
	EmitEffectiveAddress();
	const MEMORYMAPREGION* region = FindDirectRegion(false);
	// The limit comes to end - 2: for a region ending at 0x01FFFFFF it is 0x01FFFFFD, one above
	// the last address with four bytes left. Without a region the null pointer leaves only the
	// proxy.
	m_codeGen->ReadMemory(HostFunction(&MemoryAccess_GetWord), m_context, region ? region->memory : nullptr,
	                      region ? region->end + 2 - 4 : 0, 4);
	m_codeGen->PullRelative(Fpr(m_ft));
}

void CCOP_FPU::SWC1()
{
	EmitEffectiveAddress();
	m_codeGen->PushRelative(Fpr(m_ft));
	// The address was computed first and lies below the value; WriteMemory wants it on top.
	m_codeGen->Swap();
	const MEMORYMAPREGION* region = FindDirectRegion(true);
	m_codeGen->WriteMemory(HostFunction(&MemoryAccess_SetWord), m_context, region ? region->memory : nullptr,
	                       region ? region->end + 2 - 4 : 0, 4);
}

void CCOP_FPU::MFC1()
{
	// Sign-extended whatever the register size.
	m_codeGen->PushRelative(Fpr(m_fs));
	m_codeGen->SignExt();
	// SignExt leaves the sign word on top, so word 1 is stored first. The single -1.0 (0xBF800000)
	// gives 0xFFFFFFFF there.
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 1));
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 0));
}

void CCOP_FPU::MTC1()
{
	// The bits are copied without conversion: an integer 1 arrives as 0x00000001, not as 1.0, and
	// needs CVT.S.W to become a number.
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 0));
	m_codeGen->PullRelative(Fpr(m_fs));
}

void CCOP_FPU::CTC1()
{
	// Only FCR31 is kept; writes to the other control registers are lost.
	if(m_fs != 31)
	{
		return;
	}
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 0));
	m_codeGen->PullRelative(OFFSET_FCSR);
}

void CCOP_FPU::BC1()
{
	// The AND leaves zero when the condition is clear and the mask bit when it is set; the
	// argument of the branch helpers says which of the two branches.
	m_codeGen->PushRelative(OFFSET_FCSR);
	m_codeGen->PushConstant(ConditionMask((m_opcode >> 18) & 7));
	m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	switch((m_opcode >> 16) & 3)
	{
	case 0:
		EmitBranch(false);
		break;
	case 1:
		EmitBranch(true);
		break;
	case 2:
		EmitBranchLikely(false);
		break;
	default:
		EmitBranchLikely(true);
		break;
	}
}

void CCOP_FPU::S()
{
	switch(m_opcode & 0x3F)
	{
	case 0x00:
		ADD_S();
		break;
	case 0x01:
		SUB_S();
		break;
	case 0x02:
		MUL_S();
		break;
	case 0x03:
		DIV_S();
		break;
	case 0x04:
		SQRT_S();
		break;
	case 0x05:
		ABS_S();
		break;
	case 0x06:
		MOV_S();
		break;
	case 0x07:
		NEG_S();
		break;
	case 0x18:
		ADDA_S();
		break;
	case 0x1A:
		MULA_S();
		break;
	case 0x1C:
		MADD_S();
		break;
	case 0x1D:
		MSUB_S();
		break;
	case 0x24:
		CVT_W_S();
		break;
	case 0x28:
		MAX_S();
		break;
	case 0x29:
		MIN_S();
		break;
	case 0x32:
		C_EQ_S();
		break;
	case 0x34:
		C_LT_S();
		break;
	case 0x36:
		C_LE_S();
		break;
	default:
		EmitIllegal();
	}
}

void CCOP_FPU::W()
{
	if((m_opcode & 0x3F) != 0x20)
	{
		EmitIllegal();
	}
	// CVT.S.W
	m_codeGen->FpPushWord(Fpr(m_fs));
	m_codeGen->FpPullSingle(Fpr(m_fd));
}

// Both operands are on the stack before the result is stored, so the destination may be fs or ft
// itself. The order matters for subtraction and division: fs goes first and is the left-hand side.
void CCOP_FPU::BinaryOp(FpOperation operation, uint32_t destination)
{
	m_codeGen->FpPushSingle(Fpr(m_fs));
	m_codeGen->FpPushSingle(Fpr(m_ft));
	operation(*m_codeGen);
	m_codeGen->FpPullSingle(destination);
}

void CCOP_FPU::ADD_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpAdd(); }, Fpr(m_fd));
}

void CCOP_FPU::SUB_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpSub(); }, Fpr(m_fd));
}

void CCOP_FPU::MUL_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpMul(); }, Fpr(m_fd));
}

void CCOP_FPU::DIV_S()
{
	// A positive zero divisor gives the largest finite single instead of an
	// infinity; a negative zero divides on the host.
	m_codeGen->PushRelative(Fpr(m_ft));
	// An integer compare of the raw bits: only 0x00000000 matches, while a negative zero is
	// 0x80000000.
	m_codeGen->PushConstant(0);
	m_codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
	m_codeGen->BeginIfElse(true);
	{
		m_codeGen->PushConstant(DIVIDE_BY_ZERO_RESULT);
		m_codeGen->PullRelative(Fpr(m_fd));
	}
	m_codeGen->Else();
	{
		BinaryOp([](CCodeGen& codeGen) { codeGen.FpDiv(); }, Fpr(m_fd));
	}
	m_codeGen->EndIf();
}

void CCOP_FPU::SQRT_S()
{
	m_codeGen->FpPushSingle(Fpr(m_ft));
	m_codeGen->FpSqrt();
	m_codeGen->FpPullSingle(Fpr(m_fd));
}

void CCOP_FPU::ABS_S()
{
	m_codeGen->FpPushSingle(Fpr(m_fs));
	m_codeGen->FpAbs();
	m_codeGen->FpPullSingle(Fpr(m_fd));
}

void CCOP_FPU::MOV_S()
{
	// Moved as an integer, so a NaN's bits arrive unchanged too.
	m_codeGen->PushRelative(Fpr(m_fs));
	m_codeGen->PullRelative(Fpr(m_fd));
}

void CCOP_FPU::NEG_S()
{
	m_codeGen->FpPushSingle(Fpr(m_fs));
	m_codeGen->FpNeg();
	m_codeGen->FpPullSingle(Fpr(m_fd));
}

void CCOP_FPU::ADDA_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpAdd(); }, OFFSET_ACC);
}

void CCOP_FPU::MULA_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpMul(); }, OFFSET_ACC);
}

// Computes ACC OP (fs * ft) into fd. The accumulator goes on first, so that after the multiply it
// is the left-hand side: with ACC = 10, fs = 2 and ft = 3, MSUB.S gives 4. The accumulator itself
// keeps its value.
void CCOP_FPU::MultiplyAccumulate(FpOperation operation)
{
	m_codeGen->FpPushSingle(OFFSET_ACC);
	m_codeGen->FpPushSingle(Fpr(m_fs));
	m_codeGen->FpPushSingle(Fpr(m_ft));
	m_codeGen->FpMul();
	operation(*m_codeGen);
	m_codeGen->FpPullSingle(Fpr(m_fd));
}

void CCOP_FPU::MADD_S()
{
	MultiplyAccumulate([](CCodeGen& codeGen) { codeGen.FpAdd(); });
}

void CCOP_FPU::MSUB_S()
{
	MultiplyAccumulate([](CCodeGen& codeGen) { codeGen.FpSub(); });
}

void CCOP_FPU::CVT_W_S()
{
	m_codeGen->FpPushSingle(Fpr(m_fs));
	// Drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2. Afterwards fd holds an
	// integer's bits, not a single.
	m_codeGen->FpPullWordTruncate(Fpr(m_fd));
}

void CCOP_FPU::MAX_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpMax(); }, Fpr(m_fd));
}

void CCOP_FPU::MIN_S()
{
	BinaryOp([](CCodeGen& codeGen) { codeGen.FpMin(); }, Fpr(m_fd));
}

void CCOP_FPU::Compare(CCodeGen::CONDITION condition)
{
	// The compare's left-hand side is the top operand: fs OP ft.
	uint32_t mask = ConditionMask((m_opcode >> 8) & 7);
	m_codeGen->FpPushSingle(Fpr(m_ft));
	m_codeGen->FpPushSingle(Fpr(m_fs));
	m_codeGen->FpCmp(condition);
	m_codeGen->BeginIfElse(true);
	{
		// Only this condition's bit may change, as FCSR holds the others too: for CC0 the OR sets
		// 0x00800000 and the AND below keeps 0xFF7FFFFF.
		m_codeGen->PushRelative(OFFSET_FCSR);
		m_codeGen->PushConstant(mask);
		m_codeGen->CommutativeOp(CCodeGen::OrOperation);
		m_codeGen->PullRelative(OFFSET_FCSR);
	}
	m_codeGen->Else();
	{
		m_codeGen->PushRelative(OFFSET_FCSR);
		m_codeGen->PushConstant(~mask);
		m_codeGen->CommutativeOp(CCodeGen::AndOperation);
		m_codeGen->PullRelative(OFFSET_FCSR);
	}
	m_codeGen->EndIf();
}

void CCOP_FPU::C_EQ_S()
{
	Compare(CCodeGen::CONDITION_EQUAL);
}

void CCOP_FPU::C_LT_S()
{
	Compare(CCodeGen::CONDITION_BELOW);
}

void CCOP_FPU::C_LE_S()
{
	Compare(CCodeGen::CONDITION_BELOW_OR_EQUAL);
}
