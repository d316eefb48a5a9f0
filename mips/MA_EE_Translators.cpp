/*
 * Turns the EE's instructions into generated code by driving the code generator's operand stack: a
 * translator pushes registers or constants, applies operations and pulls the results back into the
 * CPU state. The handlers are bound once by SetupHandlerTables and later called without arguments,
 * so they read the fields of the current instruction (m_rs, m_rt, m_rd, m_sa, m_immediate) from
 * the object. The MMI groups take a second step through their own tables, indexed by m_sa. A
 * translator must leave the stack as it found it, and where rd may also be a source, the order of
 * pushes and pulls matters.
 */
#include <cstddef>
#include "codegen/CodeGen.h"
#include "mips/MA_EE.h"
#include "mips/MIPSCpuState.h"
#include "mips/MemoryAccess.h"

// Translators of the EE's own instructions. rX.wN is word N of the 128-bit
// general register X.

namespace
{
	// Byte offsets into the CPU state. HI and LO are handled as two 32-bit words each, the low
	// word at the offset and the upper word 4 bytes on.
	const uint32_t OFFSET_HI = offsetof(MIPSCPUSTATE, hi);
	const uint32_t OFFSET_LO = offsetof(MIPSCPUSTATE, lo);
	const uint32_t OFFSET_HI1 = offsetof(MIPSCPUSTATE, hi1);
	const uint32_t OFFSET_LO1 = offsetof(MIPSCPUSTATE, lo1);
	const uint32_t OFFSET_SA = offsetof(MIPSCPUSTATE, sa);

	// A template, so that the memory getter and setter can both be passed despite their different
	// signatures. The type is lost here, so the caller has to pair each function with the matching
	// kind of access.
	template <typename Function> const void* HostFunction(Function* function)
	{
		return reinterpret_cast<const void*>(function);
	}
}

// Runs after the base constructor has set up its own handlers, and replaces or adds entries. The
// indexes must agree with the tables in SetupInstructionTables, or an instruction would be shown
// as one thing and translated as another.
void CMA_EE::SetupHandlerTables()
{
	// Each handler captures this, so it works on the object that bound it. A copied CMA_EE would
	// still run its handlers on the first object's fields.
	auto bind = [this](void (CMA_EE::*translator)()) { return [this, translator]() { (this->*translator)(); }; };
	auto illegal = [this]() { Illegal(); };
	// Every slot gets the illegal-instruction handler first, because the lists below fill only
	// some of the 32 values that sa can take.
	for(auto* table : {m_mmi0Handlers, m_mmi1Handlers, m_mmi2Handlers, m_mmi3Handlers})
	{
		for(unsigned int i = 0; i < 32; i++)
		{
			table[i] = illegal;
		}
	}

	m_primaryHandlers[0x1E] = bind(&CMA_EE::LQ);
	m_primaryHandlers[0x1F] = bind(&CMA_EE::SQ);
	m_specialHandlers[0x1D] = bind(&CMA_EE::REEXCPT);
	m_regImmHandlers[0x18] = bind(&CMA_EE::MTSAB);
	m_regImmHandlers[0x19] = bind(&CMA_EE::MTSAH);

	// Indexed by function (bits 0-5) below primary opcode 0x1C. The MMI0 to MMI3 entries don't
	// translate anything themselves; they pass on to a group table.
	const std::pair<unsigned int, void (CMA_EE::*)()> mmi[] = {
	    {0x00, &CMA_EE::MADD},  {0x04, &CMA_EE::PLZCW},  {0x08, &CMA_EE::MMI0},  {0x09, &CMA_EE::MMI2},
	    {0x10, &CMA_EE::MFHI1}, {0x11, &CMA_EE::MTHI1},  {0x12, &CMA_EE::MFLO1}, {0x13, &CMA_EE::MTLO1},
	    {0x18, &CMA_EE::MULT1}, {0x19, &CMA_EE::MULTU1}, {0x1A, &CMA_EE::DIV1},  {0x1B, &CMA_EE::DIVU1},
	    {0x28, &CMA_EE::MMI1},  {0x29, &CMA_EE::MMI3},   {0x34, &CMA_EE::PSLLH}, {0x36, &CMA_EE::PSRLH},
	    {0x37, &CMA_EE::PSRAH}, {0x3F, &CMA_EE::PSRAW},
	};
	for(const auto& entry : mmi)
	{
		m_special2Handlers[entry.first] = bind(entry.second);
	}

	// The group lists are indexed by sa, not by function, so the same number means different
	// instructions in different lists: 0x12 is PEXTLW here and PEXTUW in the next one.
	const std::pair<unsigned int, void (CMA_EE::*)()> mmi0[] = {
	    {0x01, &CMA_EE::PSUBW}, {0x04, &CMA_EE::PADDH},  {0x06, &CMA_EE::PCGTH},  {0x07, &CMA_EE::PMAXH},
	    {0x09, &CMA_EE::PSUBB}, {0x10, &CMA_EE::PADDSW}, {0x12, &CMA_EE::PEXTLW}, {0x16, &CMA_EE::PEXTLH},
	    {0x17, &CMA_EE::PPACH}, {0x1A, &CMA_EE::PEXTLB}, {0x1B, &CMA_EE::PPACB},  {0x1E, &CMA_EE::PEXT5},
	};
	for(const auto& entry : mmi0)
	{
		m_mmi0Handlers[entry.first] = bind(entry.second);
	}

	const std::pair<unsigned int, void (CMA_EE::*)()> mmi1[] = {
	    {0x02, &CMA_EE::PCEQW},  {0x07, &CMA_EE::PMINH},  {0x10, &CMA_EE::PADDUW},
	    {0x12, &CMA_EE::PEXTUW}, {0x1A, &CMA_EE::PEXTUB}, {0x1B, &CMA_EE::QFSRV},
	};
	for(const auto& entry : mmi1)
	{
		m_mmi1Handlers[entry.first] = bind(entry.second);
	}

	m_mmi2Handlers[0x0E] = bind(&CMA_EE::PCPYLD);
	m_mmi2Handlers[0x12] = bind(&CMA_EE::PAND);
	m_mmi2Handlers[0x13] = bind(&CMA_EE::PXOR);
	m_mmi2Handlers[0x1F] = bind(&CMA_EE::PROT3W);

	m_mmi3Handlers[0x0E] = bind(&CMA_EE::PCPYUD);
	m_mmi3Handlers[0x12] = bind(&CMA_EE::POR);
	m_mmi3Handlers[0x13] = bind(&CMA_EE::PNOR);
	m_mmi3Handlers[0x1B] = bind(&CMA_EE::PCPYH);
}

// Helpers

void CMA_EE::SimdBinary(void (CCodeGen::*operation)())
{
	// rs goes below rt, and operations that aren't commutative depend on it: PSUBW is rs - rt,
	// PCGTH tests rs > rt. Both sources are on the stack before the result is pulled, so rd may be
	// either of them.
	m_codeGen->SimdPushRelative(Gpr(m_rs));
	m_codeGen->SimdPushRelative(Gpr(m_rt));
	CallOperation(operation);
	m_codeGen->SimdPullRelative(Gpr(m_rd));
}

void CMA_EE::SimdShift(void (CCodeGen::*shift)(uint8_t), uint8_t amount)
{
	m_codeGen->SimdPushRelative(Gpr(m_rt));
	CCodeGen& codeGen = *m_codeGen;
	(codeGen.*shift)(amount);
	m_codeGen->SimdPullRelative(Gpr(m_rd));
}

// SA is kept in bits. MTSAB counts bytes: rs = 5 and immediate = 1 give (5 ^ 1) & 0xF = 4, then 4
// << 3 = 32 bits. The largest results are 120 for bytes and 112 for halfwords, so the amount stays
// below 128. Only the low word of rs takes part.
void CMA_EE::SetShiftAmount(uint32_t mask, uint8_t shift)
{
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushConstant(m_immediate);
	m_codeGen->CommutativeOp(CCodeGen::XorOperation);
	m_codeGen->PushConstant(mask);
	m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	m_codeGen->ShlConst(shift);
	m_codeGen->PullRelative(OFFSET_SA);
}

// For 0x12345678 the mask leaves 0x5678, the shift gives 0x56780000, and the OR gives 0x56785678.
// The shift pushes the upper halfword out by itself, so the second copy needs no mask. The result
// stays on the stack for the caller to pull.
void CMA_EE::PushHalfwordPair(unsigned int source)
{
	m_codeGen->PushRelative(Gpr(m_rt, source));
	m_codeGen->PushConstant(0xFFFF);
	m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	m_codeGen->PushRelative(Gpr(m_rt, source));
	m_codeGen->ShlConst(16);
	m_codeGen->CommutativeOp(CCodeGen::OrOperation);
}

// Primary table

void CMA_EE::LQ()
{
	// The address is used as it is: no alignment to 16 bytes.
	EmitEffectiveAddress();
	// The address is computed once, ahead of the loop, so rt may be the base register: its first
	// word is overwritten while three loads are still to come.
	for(unsigned int word = 0; word < 4; word++)
	{
		// The argument is how many entries lie above the address on the stack: none here, as each
		// loaded word is pulled before the next round.
		PushAddressCopy(0);
		if(word != 0)
		{
			m_codeGen->PushConstant(4 * word);
			m_codeGen->Add();
		}
		EmitRead(HostFunction(&MemoryAccess_GetWord), 4);
		m_codeGen->PullRelative(Gpr(m_rt, word));
	}
	// The address stayed on the stack for all four words and has to be removed to balance it.
	DropAddress();
}

void CMA_EE::SQ()
{
	EmitEffectiveAddress();
	for(unsigned int word = 0; word < 4; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rt, word));
		// The word to store already lies on top of the address, hence 1 and not 0 as in LQ.
		// EmitWrite takes the value first, then the address.
		PushAddressCopy(1);
		if(word != 0)
		{
			m_codeGen->PushConstant(4 * word);
			m_codeGen->Add();
		}
		EmitWrite(HostFunction(&MemoryAccess_SetWord), 4);
	}
	DropAddress();
}

// SPECIAL table

void CMA_EE::REEXCPT() {}

// REGIMM table

void CMA_EE::MTSAB()
{
	// A count of bytes from 0 to 15; << 3 turns it into bits.
	SetShiftAmount(0xF, 3);
}

void CMA_EE::MTSAH()
{
	// A count of halfwords from 0 to 7; << 4 turns it into bits, so 3 becomes 48.
	SetShiftAmount(0x7, 4);
}

// MMI table

void CMA_EE::MADD()
{
	// HI:LO += rs * rt, the product as a pair (low word first) for Add64.
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->MultSigned();
	// Brings the product into the order of the pair pushed next, low word below high word, so that
	// Add64 adds like to like.
	m_codeGen->Swap();
	m_codeGen->PushRelative(OFFSET_LO);
	m_codeGen->PushRelative(OFFSET_HI);
	m_codeGen->Add64();
	// The sum's high word is on top, so HI is written before LO. SignExt puts the sign word above
	// the value, and that goes to the upper half at + 4. With HI:LO = 5, rs = -2 and rt = 3 the
	// sum is -1, and all four words become 0xFFFFFFFF.
	m_codeGen->SignExt();
	m_codeGen->PullRelative(OFFSET_HI + 4);
	m_codeGen->PullRelative(OFFSET_HI);
	m_codeGen->SignExt();
	m_codeGen->PullRelative(OFFSET_LO + 4);
	m_codeGen->PullRelative(OFFSET_LO);
	// With rd 0 the result stays in HI:LO only.
	if(m_rd != 0)
	{
		CopyPair(OFFSET_LO, Gpr(m_rd));
	}
}

void CMA_EE::PLZCW()
{
	// Only the lower two words are counted and written; the upper half of rd keeps its value. Each
	// word is stored at the index it was read from, so rd may be rs.
	for(unsigned int word = 0; word < 2; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rs, word));
		m_codeGen->LeadingSignBitCount();
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
}

void CMA_EE::MMI0()
{
	// This lookup happens while translating, so the generated code holds only the chosen
	// instruction. An sa value without an instruction ends in Illegal().
	m_mmi0Handlers[m_sa]();
}

void CMA_EE::MMI2()
{
	m_mmi2Handlers[m_sa]();
}

void CMA_EE::MFHI1()
{
	// CopyPair takes the source first and moves both 32-bit words.
	CopyPair(OFFSET_HI1, Gpr(m_rd));
}

void CMA_EE::MTHI1()
{
	CopyPair(Gpr(m_rs), OFFSET_HI1);
}

void CMA_EE::MFLO1()
{
	CopyPair(OFFSET_LO1, Gpr(m_rd));
}

void CMA_EE::MTLO1()
{
	CopyPair(Gpr(m_rs), OFFSET_LO1);
}

void CMA_EE::MULT1()
{
	Template_Mult(1, &CCodeGen::MultSigned);
}

void CMA_EE::MULTU1()
{
	Template_Mult(1, &CCodeGen::MultUnsigned);
}

void CMA_EE::DIV1()
{
	Template_Div(1, &CCodeGen::DivSigned);
}

void CMA_EE::DIVU1()
{
	Template_Div(1, &CCodeGen::DivUnsigned);
}

void CMA_EE::MMI1()
{
	m_mmi1Handlers[m_sa]();
}

void CMA_EE::MMI3()
{
	m_mmi3Handlers[m_sa]();
}

// The halfword shifts use the low four bits of the amount, as the hardware does.

void CMA_EE::PSLLH()
{
	SimdShift(&CCodeGen::SimdShl16, m_sa & 0xF);
}

void CMA_EE::PSRLH()
{
	SimdShift(&CCodeGen::SimdSrl16, m_sa & 0xF);
}

void CMA_EE::PSRAH()
{
	SimdShift(&CCodeGen::SimdSra16, m_sa & 0xF);
}

void CMA_EE::PSRAW()
{
	// The five bits of sa give 0 to 31, all within a 32-bit lane, so no mask is needed here.
	SimdShift(&CCodeGen::SimdSra32, m_sa);
}

// MMI0

void CMA_EE::PSUBW()
{
	SimdBinary(&CCodeGen::SimdSub32);
}

void CMA_EE::PADDH()
{
	SimdBinary(&CCodeGen::SimdAdd16);
}

void CMA_EE::PCGTH()
{
	SimdBinary(&CCodeGen::SimdCmpGt16);
}

void CMA_EE::PMAXH()
{
	SimdBinary(&CCodeGen::SimdMax16);
}

void CMA_EE::PSUBB()
{
	SimdBinary(&CCodeGen::SimdSub8);
}

void CMA_EE::PADDSW()
{
	SimdBinary(&CCodeGen::SimdAddSaturate32);
}

void CMA_EE::PEXTLW()
{
	SimdBinary(&CCodeGen::SimdUnpackLower32);
}

void CMA_EE::PEXTLH()
{
	SimdBinary(&CCodeGen::SimdUnpackLower16);
}

void CMA_EE::PPACH()
{
	SimdBinary(&CCodeGen::SimdPack32To16);
}

void CMA_EE::PEXTLB()
{
	SimdBinary(&CCodeGen::SimdUnpackLower8);
}

void CMA_EE::PPACB()
{
	SimdBinary(&CCodeGen::SimdPack16To8);
}

// Works on the low 16 bits of each word and ignores the rest. 0x1F << 3 lands in bits 3-7, 0x3E0
// << 6 in 11-15, 0x7C00 << 9 in 19-23 and 0x8000 << 16 in bit 31. So 0xFFFF becomes 0x80F8F8F8:
// the low bits of each channel stay zero.
void CMA_EE::PEXT5()
{
	// 1-5-5-5 colours to 8-bit channels: each field moves to the top of its byte.
	static const struct
	{
		uint32_t mask;
		uint8_t shift;
	} fields[] = {{0x1F, 3}, {0x3E0, 6}, {0x7C00, 9}, {0x8000, 16}};
	for(unsigned int word = 0; word < 4; word++)
	{
		for(unsigned int field = 0; field < 4; field++)
		{
			m_codeGen->PushRelative(Gpr(m_rt, word));
			m_codeGen->PushConstant(fields[field].mask);
			m_codeGen->CommutativeOp(CCodeGen::AndOperation);
			m_codeGen->ShlConst(fields[field].shift);
			// The first field has nothing to be combined with; each later one is merged into it,
			// so one value is left to pull.
			if(field != 0)
			{
				m_codeGen->CommutativeOp(CCodeGen::OrOperation);
			}
		}
		// Stored only after all four fields were taken from the same source word, which lets rd be
		// rt.
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
}

// MMI1

void CMA_EE::PCEQW()
{
	SimdBinary(&CCodeGen::SimdCmpEq32);
}

void CMA_EE::PMINH()
{
	SimdBinary(&CCodeGen::SimdMin16);
}

void CMA_EE::PADDUW()
{
	SimdBinary(&CCodeGen::SimdAddUnsignedSaturate32);
}

void CMA_EE::PEXTUW()
{
	SimdBinary(&CCodeGen::SimdUnpackUpper32);
}

void CMA_EE::PEXTUB()
{
	SimdBinary(&CCodeGen::SimdUnpackUpper8);
}

void CMA_EE::QFSRV()
{
	// rs:rt funnel-shifted right by SA bits.
	m_codeGen->SimdPushRelative(Gpr(m_rs));
	m_codeGen->SimdPushRelative(Gpr(m_rt));
	m_codeGen->PushRelative(OFFSET_SA);
	// rs is the upper and rt the lower half of the 256-bit value. With SA = 32 the result is
	// rt.w1, rt.w2, rt.w3, rs.w0; with SA = 0 it is rt. If rs and rt are the same register, this
	// is a rotation.
	m_codeGen->SimdSrl256();
	m_codeGen->SimdPullRelative(Gpr(m_rd));
}

// MMI2

void CMA_EE::PCPYLD()
{
	// The upper half first: with rd = rs it still reads rs's lower half.
	for(unsigned int word = 0; word < 2; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rs, word));
		m_codeGen->PullRelative(Gpr(m_rd, word + 2));
	}
	// With rd = rt the words are copied onto themselves, as the first loop wrote only the upper
	// half.
	for(unsigned int word = 0; word < 2; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rt, word));
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
}

void CMA_EE::PAND()
{
	SimdBinary(&CCodeGen::SimdAnd);
}

void CMA_EE::PXOR()
{
	SimdBinary(&CCodeGen::SimdXor);
}

void CMA_EE::PROT3W()
{
	// rd = rt.w1, rt.w2, rt.w0, rt.w3: every source word is in a register
	// before the first store, so rd may be rt.
	static const unsigned int sources[4] = {1, 2, 0, 3};
	for(unsigned int source : sources)
	{
		m_codeGen->PushRelative(Gpr(m_rt, source));
		m_codeGen->ReduceToRegister();
	}
	// The last word pushed is on top, so the pulls run from word 3 down to word 0: rt.w3, rt.w0,
	// rt.w2, rt.w1.
	for(unsigned int word = 4; word-- > 0;)
	{
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
}

// MMI3

void CMA_EE::PCPYUD()
{
	// The lower half first: with rd = rs it still reads rs's upper half.
	for(unsigned int word = 0; word < 2; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rs, word + 2));
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
	// With rd = rt the upper words are still intact, since only the lower half has been written so
	// far.
	for(unsigned int word = 2; word < 4; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rt, word));
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
}

void CMA_EE::POR()
{
	SimdBinary(&CCodeGen::SimdOr);
}

void CMA_EE::PNOR()
{
	// Written out instead of using SimdBinary, because the inversion has to come between the OR
	// and the pull.
	m_codeGen->SimdPushRelative(Gpr(m_rs));
	m_codeGen->SimdPushRelative(Gpr(m_rt));
	m_codeGen->SimdOr();
	m_codeGen->SimdNot();
	m_codeGen->SimdPullRelative(Gpr(m_rd));
}

void CMA_EE::PCPYH()
{
	// Each 64-bit half gets four copies of its lowest halfword; the odd word
	// is written first, so that with rd = rt the source word is still intact.
	for(unsigned int word : {0u, 2u})
	{
		// The pair is built anew for each of the two stores. With rt.w0 = 0xAAAA1234, rd.w0 and
		// rd.w1 both become 0x12341234; rt.w2 fills the other half the same way.
		PushHalfwordPair(word);
		m_codeGen->PullRelative(Gpr(m_rd, word + 1));
		PushHalfwordPair(word);
		m_codeGen->PullRelative(Gpr(m_rd, word));
	}
}
