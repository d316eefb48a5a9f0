/*
 * Translates the EE's vector coprocessor instructions into generated code and supplies the tables
 * that name them in a disassembly. One list of vector operations fills both the name tables and
 * the handler tables when the object is built. CompileInstruction then fetches a word, splits out
 * its register fields and sends it to a load, store or transfer method, or to V, which looks up
 * the handler for a vector operation. The handlers only decode fields and pass them to VuOps,
 * while the loads, stores and transfers emit their own code.
 */
#include "ps2/vu/COP_VU.h"
#include <cstring>
#include <stdexcept>
#include "codegen/CodeGen.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryAccess.h"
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
	template <typename Function> const void* HostFunction(Function* function)
	{
		return reinterpret_cast<const void*>(function);
	}

	uint32_t Rs(uint32_t word)
	{
		return (word >> 21) & 0x1F;
	}

	// Mnemonics of the transfers: the interlock bit shows as ".I" or ".NI".
	void Mnemonic_Interlock(const MIPSINSTRINFO* info, CMIPSCpu*, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "%s%s", info->name, (word & 1) ? ".I" : ".NI");
	}

	constexpr MIPSINSTRINFO Transfer(const char* name, MIPSINSTROPERANDS operands)
	{
		// Built by hand because the mnemonic needs its own formatter to show the interlock bit.
		return {name, nullptr, 0, Mnemonic_Interlock, operands, nullptr, nullptr};
	}

	// Operand formats

	void Operands_LoadStore(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		// The offset is printed as its raw 16 bits, so -16 shows as $FFF0. The word 0xD8A30010
		// gives VF3 and offset $0010 on register 5.
		FormatText(text, size, "VF%i, $%.4X(%s)", Ft(word), word & 0xFFFF, CMIPSCpu::GPR_NAMES[Rs(word)]);
	}

	void Operands_RtVf(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "%s, VF%i", CMIPSCpu::GPR_NAMES[Ft(word)], Fs(word));
	}

	void Operands_RtVi(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "%s, VI%i", CMIPSCpu::GPR_NAMES[Ft(word)], Fs(word));
	}

	void Operands_QFtf(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "Q, VF%i%c", Ft(word), CMA_VU::ComponentLetter(Ftf(word)));
	}

	// Translators of the vector operations

#define MACRO_FD_FS_FT_BC(function)                                                                                    \
	void Compile_##function(CCodeGen* g, uint32_t w)                                                                   \
	{                                                                                                                  \
		VuOps::function(g, Dest(w), Fd(w), Fs(w), Ft(w), Bc(w));                                                       \
	}
#define MACRO_FD_FS_FT(function)                                                                                       \
	void Compile_##function(CCodeGen* g, uint32_t w)                                                                   \
	{                                                                                                                  \
		VuOps::function(g, Dest(w), Fd(w), Fs(w), Ft(w));                                                              \
	}
// These write the accumulator, so no destination register is passed. Bits 6-10, which hold fd in
// other forms, select the entry within a Vx table here.
#define MACRO_ACC_FS_FT_BC(function)                                                                                   \
	void Compile_##function(CCodeGen* g, uint32_t w)                                                                   \
	{                                                                                                                  \
		VuOps::function(g, Dest(w), Fs(w), Ft(w), Bc(w));                                                              \
	}
// The destination is ft and the source is fs, so the arguments are swapped against the field order
// of the other forms.
#define MACRO_FT_FS(function)                                                                                          \
	void Compile_##function(CCodeGen* g, uint32_t w)                                                                   \
	{                                                                                                                  \
		VuOps::function(g, Dest(w), Ft(w), Fs(w));                                                                     \
	}

	// One handler serves every broadcast variant of an operation, because the component is read
	// from the word when it is compiled.
	MACRO_FD_FS_FT_BC(ADDbc)
	MACRO_FD_FS_FT_BC(SUBbc)
	MACRO_FD_FS_FT_BC(MADDbc)
	MACRO_FD_FS_FT_BC(MSUBbc)
	MACRO_FD_FS_FT_BC(MAXbc)
	MACRO_FD_FS_FT_BC(MINIbc)
	MACRO_FD_FS_FT_BC(MULbc)
	MACRO_FD_FS_FT(ADD)
	MACRO_FD_FS_FT(MUL)
	MACRO_FD_FS_FT(MAX)
	MACRO_FD_FS_FT(SUB)
	MACRO_FD_FS_FT(MINI)
	MACRO_ACC_FS_FT_BC(ADDAbc)
	MACRO_ACC_FS_FT_BC(SUBAbc)
	MACRO_ACC_FS_FT_BC(MADDAbc)
	MACRO_ACC_FS_FT_BC(MSUBAbc)
	MACRO_ACC_FS_FT_BC(MULAbc)
	MACRO_FT_FS(ITOF0)
	MACRO_FT_FS(ITOF4)
	MACRO_FT_FS(ITOF15)
	MACRO_FT_FS(FTOI0)
	MACRO_FT_FS(FTOI4)
	MACRO_FT_FS(MOVE)
	MACRO_FT_FS(MR32)

#undef MACRO_FD_FS_FT_BC
#undef MACRO_FD_FS_FT
#undef MACRO_ACC_FS_FT_BC
#undef MACRO_FT_FS

	void Compile_MULq(CCodeGen* g, uint32_t w)
	{
		VuOps::MULq(g, Dest(w), Fd(w), Fs(w));
	}
	void Compile_ADDq(CCodeGen* g, uint32_t w)
	{
		VuOps::ADDq(g, Dest(w), Fd(w), Fs(w));
	}
	void Compile_OPMSUB(CCodeGen* g, uint32_t w)
	{
		VuOps::OPMSUB(g, Fd(w), Fs(w), Ft(w));
	}
	void Compile_ADDA(CCodeGen* g, uint32_t w)
	{
		VuOps::ADDA(g, Dest(w), Fs(w), Ft(w));
	}
	void Compile_DIV(CCodeGen* g, uint32_t w)
	{
		// Fsf and Ftf each pick a single component of their register, so there is no dest mask to
		// pass.
		VuOps::DIV(g, Fs(w), Fsf(w), Ft(w), Ftf(w));
	}
	void Compile_SQRT(CCodeGen* g, uint32_t w)
	{
		VuOps::SQRT(g, Ft(w), Ftf(w));
	}
	void Compile_RSQRT(CCodeGen* g, uint32_t w)
	{
		VuOps::RSQRT(g, Fs(w), Fsf(w), Ft(w), Ftf(w));
	}
	void Compile_OPMULA(CCodeGen* g, uint32_t w)
	{
		VuOps::OPMULA(g, Fs(w), Ft(w));
	}
	void Compile_CLIP(CCodeGen* g, uint32_t w)
	{
		VuOps::CLIP(g, Fs(w), Ft(w));
	}
	void Compile_RNEXT(CCodeGen* g, uint32_t w)
	{
		VuOps::RNEXT(g, Dest(w), Ft(w));
	}
	void Compile_RINIT(CCodeGen* g, uint32_t w)
	{
		VuOps::RINIT(g, Fs(w), Fsf(w));
	}
	void Compile_RXOR(CCodeGen* g, uint32_t w)
	{
		VuOps::RXOR(g, Fs(w), Fsf(w));
	}
	// Instructions that need no code still need a handler, because a null entry means that the
	// operation is unknown.
	void Compile_Nothing(CCodeGen*, uint32_t) {}

	// The vector tables: V by bits 0-5, 0-3 its Vx0-Vx3 by bits 6-10.
	enum : uint32_t
	{
		// One past the Vx table numbers 0-3, so that any smaller table number can index the Vx
		// arrays directly.
		V_TABLE = 4,
	};

	struct VECTORENTRY
	{
		uint32_t table;
		uint32_t index;
		const char* name;
		MIPSINSTROPERANDS operands;
		CCOP_VU::VectorHandler compile;
	};

// In the V table the broadcast component is the low two bits of the operation, so a first index of
// 0x04 fills 0x04 to 0x07 with the same handler.
#define BC_ENTRIES(first, name, operands, compile)                                                                     \
	{V_TABLE, first, name, operands, compile}, {V_TABLE, first + 1, name, operands, compile},                          \
	    {V_TABLE, first + 2, name, operands, compile},                                                                 \
	{                                                                                                                  \
		V_TABLE, first + 3, name, operands, compile                                                                    \
	}
// Here the broadcast component is the number of the Vx table, since the low two bits of 0x3C-0x3F
// choose that table. The index within it is the same in all four.
#define VX_ENTRIES(index, name, operands, compile)                                                                     \
	{0, index, name, operands, compile}, {1, index, name, operands, compile}, {2, index, name, operands, compile},     \
	{                                                                                                                  \
		3, index, name, operands, compile                                                                              \
	}

	// Each row gives a table, an index, the disassembly text and the handler. VMR32 is table 1,
	// index 0x0C: bits 0-5 are 0x3D and bits 6-10 are 0x0C, so the low 11 bits of its word are
	// 0x33D. Indexes without a row keep an empty name entry and a null handler.
	const VECTORENTRY g_vectorEntries[] = {
	    BC_ENTRIES(0x00, "VADD", Operands_FdFsFtBc, Compile_ADDbc),
	    BC_ENTRIES(0x04, "VSUB", Operands_FdFsFtBc, Compile_SUBbc),
	    BC_ENTRIES(0x08, "VMADD", Operands_FdFsFtBc, Compile_MADDbc),
	    BC_ENTRIES(0x0C, "VMSUB", Operands_FdFsFtBc, Compile_MSUBbc),
	    {V_TABLE, 0x10, "VMAX", Operands_FdFsFtBc, Compile_MAXbc},
	    {V_TABLE, 0x14, "VMINI", Operands_FdFsFtBc, Compile_MINIbc},
	    BC_ENTRIES(0x18, "VMUL", Operands_FdFsFtBc, Compile_MULbc),
	    {V_TABLE, 0x1C, "VMUL", Operands_FdFsQ, Compile_MULq},
	    {V_TABLE, 0x20, "VADD", Operands_FdFsQ, Compile_ADDq},
	    {V_TABLE, 0x28, "VADD", Operands_FdFsFt, Compile_ADD},
	    {V_TABLE, 0x2A, "VMUL", Operands_FdFsFt, Compile_MUL},
	    {V_TABLE, 0x2B, "VMAX", Operands_FdFsFt, Compile_MAX},
	    {V_TABLE, 0x2C, "VSUB", Operands_FdFsFt, Compile_SUB},
	    {V_TABLE, 0x2E, "VOPMSUB", Operands_FdFsFt, Compile_OPMSUB},
	    {V_TABLE, 0x2F, "VMINI", Operands_FdFsFt, Compile_MINI},
	    VX_ENTRIES(0x00, "VADDA", Operands_AccFsFtBc, Compile_ADDAbc),
	    VX_ENTRIES(0x01, "VSUBA", Operands_AccFsFtBc, Compile_SUBAbc),
	    VX_ENTRIES(0x02, "VMADDA", Operands_AccFsFtBc, Compile_MADDAbc),
	    VX_ENTRIES(0x03, "VMSUBA", Operands_AccFsFtBc, Compile_MSUBAbc),
	    VX_ENTRIES(0x06, "VMULA", Operands_AccFsFtBc, Compile_MULAbc),
	    {0, 0x04, "VITOF0", Operands_FtFs, Compile_ITOF0},
	    {1, 0x04, "VITOF4", Operands_FtFs, Compile_ITOF4},
	    {3, 0x04, "VITOF15", Operands_FtFs, Compile_ITOF15},
	    {0, 0x05, "VFTOI0", Operands_FtFs, Compile_FTOI0},
	    {1, 0x05, "VFTOI4", Operands_FtFs, Compile_FTOI4},
	    {0, 0x0A, "VADDA", Operands_AccFsFt, Compile_ADDA},
	    {0, 0x0C, "VMOVE", Operands_FtFs, Compile_MOVE},
	    {1, 0x0C, "VMR32", Operands_FtFs, Compile_MR32},
	    {0, 0x0E, "VDIV", Operands_QFsfFtf, Compile_DIV},
	    {1, 0x0E, "VSQRT", Operands_QFtf, Compile_SQRT},
	    {2, 0x0E, "VRSQRT", Operands_QFsfFtf, Compile_RSQRT},
	    {2, 0x0B, "VOPMULA", Operands_AccFsFt, Compile_OPMULA},
	    {3, 0x07, "VCLIP", Operands_Clip, Compile_CLIP},
	    {0, 0x10, "VRNEXT", Operands_FtDestR, Compile_RNEXT},
	    {2, 0x10, "VRINIT", Operands_RFsf, Compile_RINIT},
	    {3, 0x10, "VRXOR", Operands_RFsf, Compile_RXOR},
	    {3, 0x0B, "VNOP", nullptr, Compile_Nothing},
	    {3, 0x0E, "WAITQ", nullptr, Compile_Nothing},
	};

#undef BC_ENTRIES
#undef VX_ENTRIES

	const char* const VX_NAMES[4] = {"Vx0", "Vx1", "Vx2", "Vx3"};

	template <size_t SIZE> void ClearInfo(MIPSINSTRINFO (&table)[SIZE])
	{
		for(auto& info : table)
		{
			info = MipsInstrInfo::None();
		}
	}
}

// Each subtable holds a shift, a mask and a pointer to one of this object's own arrays. A plain
// copy of the object would go on pointing into the original's arrays, so the object has to stay
// where it was built.
CCOP_VU::CCOP_VU(MIPS_REGSIZE regSize)
    : CMIPSTableCoprocessor(regSize)
    , m_formatTable{21, 0x1F, m_formatInfo}
    , m_vTable{0, 0x3F, m_vInfo}
    , m_vxTables{{6, 0x1F, m_vxInfo[0]}, {6, 0x1F, m_vxInfo[1]}, {6, 0x1F, m_vxInfo[2]}, {6, 0x1F, m_vxInfo[3]}}
{
	SetupInstructionTables();
}

void CCOP_VU::SetupInstructionTables()
{
	// Every table is cleared before the known entries are set, so that a lookup of an unused index
	// finds an explicit empty entry.
	ClearInfo(m_primaryInfo);
	ClearInfo(m_formatInfo);
	ClearInfo(m_vInfo);
	for(auto& table : m_vxInfo)
	{
		ClearInfo(table);
	}
	m_primaryInfo[0x12] = MipsInstrInfo::SubTable("COP2", &m_formatTable);
	m_primaryInfo[0x36] = MipsInstrInfo::Instruction("LQC2", Operands_LoadStore);
	m_primaryInfo[0x3E] = MipsInstrInfo::Instruction("SQC2", Operands_LoadStore);
	m_formatInfo[0x01] = Transfer("QMFC2", Operands_RtVf);
	m_formatInfo[0x02] = Transfer("CFC2", Operands_RtVi);
	m_formatInfo[0x05] = Transfer("QMTC2", Operands_RtVf);
	m_formatInfo[0x06] = Transfer("CTC2", Operands_RtVi);
	// Bit 25 marks a vector operation and the four bits below it are the dest mask, so all sixteen
	// values lead to the same table. A format of 0x1E, for instance, is a vector operation on xyz.
	for(unsigned int format = 0x10; format < 0x20; format++)
	{
		m_formatInfo[format] = MipsInstrInfo::SubTable("V", &m_vTable);
	}
	for(const auto& entry : g_vectorEntries)
	{
		MIPSINSTRINFO info = MipsInstrInfo::Instruction(entry.name, entry.operands);
		if(entry.table == V_TABLE)
		{
			m_vInfo[entry.index] = info;
			m_vHandlers[entry.index] = entry.compile;
		}
		else
		{
			m_vxInfo[entry.table][entry.index] = info;
			m_vxHandlers[entry.table][entry.index] = entry.compile;
		}
	}
	for(unsigned int table = 0; table < 4; table++)
	{
		// The last four V entries lead on to the Vx tables. Their slots in m_vHandlers stay null,
		// as V turns to m_vxHandlers for those operations.
		m_vInfo[0x3C + table] = MipsInstrInfo::SubTable(VX_NAMES[table], &m_vxTables[table]);
	}
}

void CCOP_VU::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	uint32_t word = context->memoryMap->GetInstruction(address);
	// This has to come first: the dispatch below and the methods it calls work on members of the
	// base class, such as m_rs and m_codeGen.
	SetupInstruction(address, word, codeGen, context);
	m_dest = static_cast<uint8_t>(Dest(word));
	m_ft = static_cast<uint8_t>(Ft(word));
	m_fs = static_cast<uint8_t>(Fs(word));
	switch(word >> 26)
	{
	case 0x12:
		switch(m_rs)
		{
		case 0x01:
			QMFC2();
			break;
		case 0x02:
			CFC2();
			break;
		case 0x05:
			QMTC2();
			break;
		case 0x06:
			CTC2();
			break;
		default:
			if(m_rs >= 0x10)
			{
				V();
			}
			else
			{
				EmitIllegal();
			}
			break;
		}
		break;
	case 0x36:
		LQC2();
		break;
	case 0x3E:
		SQC2();
		break;
	default:
		EmitIllegal();
	}
}

// The main RAM mapped at address 0 is accessed directly, the rest through
// the word accessors, as the FPU does.
const MEMORYMAPREGION* CCOP_VU::FindDirectRegion(bool write) const
{
	CMemoryMap& memoryMap = *m_context->memoryMap;
	const MEMORYMAPREGION* region = memoryMap.FindRegion(write ? CMemoryMap::MAP_WRITE : CMemoryMap::MAP_READ, 0);
	// A usable region starts at 0 and has room for at least one word, which with an inclusive end
	// means an end of 3 or more. The choice is made when the instruction is compiled, not each
	// time the code runs.
	if(region == nullptr || region->type != MEMORYMAPREGION::MEMORY || region->start != 0 || region->end < 3)
	{
		return nullptr;
	}
	// Direct stores would bypass the write handler, so with one installed every store goes through
	// the accessor.
	if(write && memoryMap.HasWriteNotifyHandler())
	{
		return nullptr;
	}
	return region;
}

void CCOP_VU::LQC2()
{
	// The address waits in the scratch word while the four words are read;
	// no alignment is forced. VF0 keeps its value.
	EmitEffectiveAddress();
	m_codeGen->PullRelative(VuRegisters::TEMP);
	// The test comes after the address has been pulled, so that the generator's stack is left
	// balanced.
	if(m_ft == 0)
	{
		return;
	}
	const MEMORYMAPREGION* region = FindDirectRegion(false);
	for(unsigned int component = 0; component < 4; component++)
	{
		m_codeGen->PushRelative(VuRegisters::TEMP);
		m_codeGen->PushConstant(4 * component);
		m_codeGen->Add();
		// The limit is one past the last address where a whole word fits: an end of 0x1FFFFFF
		// gives 0x1FFFFFD, and the last word starts at 0x1FFFFFC. Without a direct region the
		// pointer is null and the limit 0, which leaves the reads to the accessor.
		m_codeGen->ReadMemory(HostFunction(&MemoryAccess_GetWord), m_context, region ? region->memory : nullptr,
		                      region ? region->end - 2 : 0, 4);
		m_codeGen->PullRelative(VuRegisters::VF(m_ft, component));
	}
}

void CCOP_VU::SQC2()
{
	EmitEffectiveAddress();
	m_codeGen->PullRelative(VuRegisters::TEMP);
	const MEMORYMAPREGION* region = FindDirectRegion(true);
	for(unsigned int component = 0; component < 4; component++)
	{
		// The value is pushed before its address, the order WriteMemory is given them in. VF0
		// needs no special case, since a store only reads it.
		m_codeGen->PushRelative(VuRegisters::VF(m_ft, component));
		m_codeGen->PushRelative(VuRegisters::TEMP);
		m_codeGen->PushConstant(4 * component);
		m_codeGen->Add();
		m_codeGen->WriteMemory(HostFunction(&MemoryAccess_SetWord), m_context, region ? region->memory : nullptr,
		                       region ? region->end - 2 : 0, 4);
	}
}

void CCOP_VU::QMFC2()
{
	m_codeGen->SimdPushRelative(VuRegisters::VF(m_fs));
	m_codeGen->SimdPullRelative(MIPSCPUSTATE_OFFSET::GPR(m_ft));
}

void CCOP_VU::QMTC2()
{
	// VF0 is a constant register, so a transfer into it is dropped.
	if(m_fs == 0)
	{
		return;
	}
	m_codeGen->SimdPushRelative(MIPSCPUSTATE_OFFSET::GPR(m_ft));
	m_codeGen->SimdPullRelative(VuRegisters::VF(m_fs));
}

void CCOP_VU::CFC2()
{
	// Control registers without a model read as 0.
	if(m_fs == 0)
	{
		m_codeGen->PushConstant(0);
	}
	else if(m_fs < 16)
	{
		// Integer registers are 16 bits wide, so anything above them in the slot is masked off
		// before the transfer.
		m_codeGen->PushRelative(VuRegisters::VI(m_fs));
		m_codeGen->PushConstant(0xFFFF);
		m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	}
	else if(m_fs == 21)
	{
		m_codeGen->PushRelative(VuRegisters::I);
	}
	else if(m_fs == 22)
	{
		m_codeGen->PushRelative(VuRegisters::Q);
	}
	else
	{
		m_codeGen->PushConstant(0);
	}
	m_codeGen->SignExt();
	// The sign word is on top of the stack, so the upper half is pulled first. If Q holds -1.0,
	// which is 0xBF800000, the upper half becomes 0xFFFFFFFF; a masked integer register always
	// gives 0.
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::GPR(m_ft, 1));
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::GPR(m_ft, 0));
}

void CCOP_VU::CTC2()
{
	if(m_fs < 16)
	{
		throw std::runtime_error("Not implemented.");
	}
	// The other control registers have no model: writes to them are lost.
}

void CCOP_VU::V()
{
	uint32_t operation = m_opcode & 0x3F;
	// Operations from 0x3C on take their Vx table from the low two bits and their entry from bits
	// 6-10. A low part of 0x33D therefore reads m_vxHandlers[1][0x0C].
	VectorHandler handler =
	    (operation >= 0x3C) ? m_vxHandlers[operation - 0x3C][(m_opcode >> 6) & 0x1F] : m_vHandlers[operation];
	if(handler == nullptr)
	{
		EmitIllegal();
	}
	handler(m_codeGen, m_opcode);
}
