/*
 * Translates the lower half of a VU instruction pair into host code, prints it as text and reports
 * which registers it touches. The g_entries table joins the three jobs: each row gives an opcode
 * slot its name, text formatter, branch target function, translator and operand filler. The
 * constructor spreads those rows over lookup tables indexed by fields of the instruction word.
 * CompileInstruction then picks a translator, which emits stack-style code against the CPU
 * context, while GetOperands walks parallel tables to fill a register record. Branches store their
 * target in DELAYED_JUMP and do not jump themselves.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include "codegen/CodeGen.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryAccess.h"
#include "mips/MemoryMap.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuInstructionFields.h"
#include "ps2/vu/VuOperandFormats.h"
#include "ps2/vu/VuMemory.h"
#include "ps2/vu/VuOps.h"
#include "ps2/vu/VuRegisters.h"

using namespace VuInstructionFields;
using namespace VuOperandFormats;
using namespace VuRegisters;

namespace
{
	typedef CMA_VU::INSTRUCTION INSTRUCTION;

	enum : uint32_t
	{
		// These addresses lie above 0x3FFF, the highest result PushAddress can give, so ordinary
		// loads and stores cannot reach them. XTOP, XGKICK and XITOP push them as plain constants
		// instead.
		VU_TOP = 0x8400,
		VU_XGKICK = 0x8410,
		VU_ITOP = 0x8420,
	};

	// The code generator takes host functions as untyped pointers; deducing the function type here
	// saves a cast at each call site.
	template <typename Function> const void* HostFunction(Function* function)
	{
		return reinterpret_cast<const void*>(function);
	}

	// The offset counts 8-byte pairs from the pair after the branch, and the mask wraps the result
	// inside micro memory. At address 0x100 an offset of 3 gives 0x100 + 8 + 24 = 0x120. The
	// result is a multiple of 8, which BranchOn relies on.
	uint32_t BranchTarget(uint32_t address, uint32_t word)
	{
		return ((address & ~7U) + 8 + Imm11(word) * 8) & CMA_VU::MICRO_ADDRESS_MASK;
	}

	// The return pair's index.
	uint32_t LinkValue(uint32_t address)
	{
		// Skips the branch pair and the delay slot pair after it, then turns bytes into a pair
		// index. Address 0x100 gives 0x110 / 8 = 0x22, and JumpToRegister shifts that left by 3 to
		// get 0x110 back.
		return ((address & ~7U) + 16) / 8;
	}

	// Operand formats

	void Operands_FtDestOffsetIs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
	                             unsigned int size)
	{
		// The mask keeps the offset to four hex digits even when its upper bits are set by a
		// negative value.
		FormatText(text, size, "VF%i%s, $%.4X(VI%i)", Ft(word), CMA_VU::DestSuffix(Dest(word)), Imm11(word) & 0xFFFF,
		           Is(word));
	}

	// Stores keep their data register in the fs field, so the base moves to the it field; loads
	// use ft and is. Fill_SQ and Compile_SQ follow the same split.
	void Operands_FsDestOffsetIt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
	                             unsigned int size)
	{
		FormatText(text, size, "VF%i%s, $%.4X(VI%i)", Fs(word), CMA_VU::DestSuffix(Dest(word)), Imm11(word) & 0xFFFF,
		           It(word));
	}

	void Operands_ItOffsetIsDest(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
	                             unsigned int size)
	{
		FormatText(text, size, "VI%i, $%.4X(VI%i)%s", It(word), Imm11(word) & 0xFFFF, Is(word),
		           CMA_VU::DestSuffix(Dest(word)));
	}

	void Operands_ItIsImm15(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, VI%i, $%.4X", It(word), Is(word), Imm15(word));
	}

	void Operands_ItIsImm5(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, VI%i, $%.4X", It(word), Is(word), Imm5(word) & 0xFFFF);
	}

	void Operands_IdIsIt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, VI%i, VI%i", Id(word), Is(word), It(word));
	}

	void Operands_Imm24(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "$%.6X", Imm24(word));
	}

	void Operands_Vi1Imm24(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI1, $%.6X", Imm24(word));
	}

	void Operands_ItImm12(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, 0x%.3X", It(word), Imm12(word));
	}

	void Operands_ItIs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, VI%i", It(word), Is(word));
	}

	void Operands_It(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i", It(word));
	}

	void Operands_Is(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i", Is(word));
	}

	// Needs the instruction's address because the word holds only a relative offset; the text
	// shows the wrapped absolute target that the translated code will use.
	void Operands_Target(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                     unsigned int size)
	{
		FormatText(text, size, "$%.8X", BranchTarget(address, word));
	}

	void Operands_ItTarget(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                       unsigned int size)
	{
		FormatText(text, size, "VI%i, $%.8X", It(word), BranchTarget(address, word));
	}

	void Operands_ItIsTarget(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                         unsigned int size)
	{
		FormatText(text, size, "VI%i, VI%i, $%.8X", It(word), Is(word), BranchTarget(address, word));
	}

	void Operands_IsTarget(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word, char* text,
	                       unsigned int size)
	{
		FormatText(text, size, "VI%i, $%.8X", Is(word), BranchTarget(address, word));
	}

	void Operands_FtDestIsIncrement(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
	                                unsigned int size)
	{
		FormatText(text, size, "VF%i%s, (VI%i++)", Ft(word), CMA_VU::DestSuffix(Dest(word)), Is(word));
	}

	void Operands_FsDestItIncrement(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
	                                unsigned int size)
	{
		FormatText(text, size, "VF%i%s, (VI%i++)", Fs(word), CMA_VU::DestSuffix(Dest(word)), It(word));
	}

	void Operands_ItFsf(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, VF%i%c", It(word), Fs(word), CMA_VU::ComponentLetter(Fsf(word)));
	}

	void Operands_FtDestIs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VF%i%s, VI%i", Ft(word), CMA_VU::DestSuffix(Dest(word)), Is(word));
	}

	void Operands_FtDestP(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VF%i%s, P", Ft(word), CMA_VU::DestSuffix(Dest(word)));
	}

	void Operands_PFsf(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "P, VF%i%c", Fs(word), CMA_VU::ComponentLetter(Fsf(word)));
	}

	void Operands_PFs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "P, VF%i", Fs(word));
	}

	void Operands_ItIsDest(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		FormatText(text, size, "VI%i, (VI%i)%s", It(word), Is(word), CMA_VU::DestSuffix(Dest(word)));
	}

	void Operands_FtFsDest(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text, unsigned int size)
	{
		const char* dest = CMA_VU::DestSuffix(Dest(word));
		FormatText(text, size, "VF%i%s, VF%i%s", Ft(word), dest, Fs(word), dest);
	}

	// Shares BranchTarget with the text formatters and the translators, so analysis, listing and
	// generated code agree on the destination.
	uint32_t Target_Branch(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t address, uint32_t word)
	{
		return BranchTarget(address, word);
	}

	// Jumps through a register have no fixed target.
	uint32_t Target_None(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t)
	{
		return 0;
	}

	// Operand records

	void Fill_LQ(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Ft(word);
		operands.readI0 = Is(word);
	}

	void Fill_SQ(uint32_t word, VUOPERANDS& operands)
	{
		operands.readF0 = Fs(word);
		operands.readI0 = It(word);
	}

	// The base register is listed as both read and written, since the post-increment changes it. A
	// scheduler or hazard check that saw only the read would miss the new value.
	void Fill_LQI(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Ft(word);
		operands.readI0 = Is(word);
		operands.writeI = Is(word);
	}

	// The base here is it, not is, so the increment is recorded against it.
	void Fill_SQI(uint32_t word, VUOPERANDS& operands)
	{
		operands.readF0 = Fs(word);
		operands.readI0 = It(word);
		operands.writeI = It(word);
	}

	void Fill_ItFromIs(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeI = It(word);
		operands.readI0 = Is(word);
	}

	// Despite its name this records two reads and no write: ISW stores it to memory, and IBEQ and
	// IBNE only compare the two registers.
	void Fill_ItFromIsIt(uint32_t word, VUOPERANDS& operands)
	{
		operands.readI0 = Is(word);
		operands.readI1 = It(word);
	}

	void Fill_IdFromIsIt(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeI = Id(word);
		operands.readI0 = Is(word);
		operands.readI1 = It(word);
	}

	void Fill_It(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeI = It(word);
	}

	void Fill_Is(uint32_t word, VUOPERANDS& operands)
	{
		operands.readI0 = Is(word);
	}

	void Fill_FtFromFs(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Ft(word);
		operands.readF0 = Fs(word);
	}

	// No write is recorded for DIV and RSQRT, which are the rows using this; their text form names
	// Q as the destination, not a VF or VI register.
	void Fill_FsFt(uint32_t word, VUOPERANDS& operands)
	{
		operands.readF0 = Fs(word);
		operands.readF1 = Ft(word);
	}

	void Fill_ItFromFs(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeI = It(word);
		operands.readF0 = Fs(word);
	}

	void Fill_Ft(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Ft(word);
	}

	void Fill_FtFromIs(uint32_t word, VUOPERANDS& operands)
	{
		operands.writeF = Ft(word);
		operands.readI0 = Is(word);
	}

	void Fill_Fs(uint32_t word, VUOPERANDS& operands)
	{
		operands.readF0 = Fs(word);
	}

	// Code helpers. VI0 stays 0: it reads as the constant and writes to it
	// are dropped (the translators leave them out).

	void PushVi(CCodeGen* codeGen, uint32_t reg)
	{
		// The constant replaces a load of the register's context word, so reads of VI0 do not
		// depend on what that word holds.
		if((reg & 0xF) == 0)
		{
			codeGen->PushConstant(0);
		}
		else
		{
			codeGen->PushRelative(VI(reg));
		}
	}

	// ((VI[base] + offset) * 16 + component) & 0x3FFF
	void PushAddress(CCodeGen* codeGen, uint32_t base, uint32_t offset, uint32_t component)
	{
		PushVi(codeGen, base);
		// A zero offset or component is known while translating, so its addition is left out of
		// the generated code.
		if(offset != 0)
		{
			codeGen->PushConstant(offset);
			codeGen->Add();
		}
		codeGen->ShlConst(4);
		if(component != 0)
		{
			codeGen->PushConstant(component);
			codeGen->Add();
		}
		codeGen->PushConstant(CMA_VU::MICRO_ADDRESS_MASK);
		codeGen->CommutativeOp(CCodeGen::AndOperation);
	}

	// Data memory mapped at 0 is read and written directly, the rest
	// through the word accessors.
	const MEMORYMAPREGION* FindDirectRegion(CMIPSCpu* context, bool write)
	{
		CMemoryMap& memoryMap = *context->memoryMap;
		const MEMORYMAPREGION* region = memoryMap.FindRegion(write ? CMemoryMap::MAP_WRITE : CMemoryMap::MAP_READ, 0);
		// The end test keeps the callers' end - 2 from falling to 0 or wrapping below it.
		if(region == nullptr || region->type != MEMORYMAPREGION::MEMORY || region->start != 0 || region->end < 3)
		{
			return nullptr;
		}
		// Direct stores would bypass the write notification, so with a handler installed writes go
		// through the accessor. The choice is made while translating, not each time the generated
		// code runs.
		if(write && memoryMap.HasWriteNotifyHandler())
		{
			return nullptr;
		}
		return region;
	}

	// The word at the address on top of the stack replaces it.
	void ReadWord(const INSTRUCTION& i)
	{
		// The last-but-one argument bounds the direct path by the word's start address. With end =
		// 0x3FFF the limit is 0x3FFD, just above 0x3FFC, where the last whole word starts. Without
		// a direct region, null and 0 are passed.
		const MEMORYMAPREGION* region = FindDirectRegion(i.context, false);
		i.codeGen->ReadMemory(HostFunction(&MemoryAccess_GetWord), i.context, region ? region->memory : nullptr,
		                      region ? region->end - 2 : 0, 4);
	}

	// Writes the value below the address on top of the stack.
	void WriteWord(const INSTRUCTION& i)
	{
		// Asks for the write map, which may give a different answer from the read map, and null
		// when writes must be notified.
		const MEMORYMAPREGION* region = FindDirectRegion(i.context, true);
		i.codeGen->WriteMemory(HostFunction(&MemoryAccess_SetWord), i.context, region ? region->memory : nullptr,
		                       region ? region->end - 2 : 0, 4);
	}

	// The callee gets four arguments: the address pushed by the caller, then the context, the VF
	// register number and the dest mask. Register number and mask are constants of the
	// instruction, so the helper needs no decoding at run time.
	void CallQuad(const INSTRUCTION& i, const void* function, uint32_t vf)
	{
		// The address is on the stack already.
		i.codeGen->PushReference(i.context);
		i.codeGen->PushConstant(vf);
		i.codeGen->PushConstant(Dest(i.word));
		i.codeGen->Call(function, 4, false);
	}

	// Must run after the memory access, because the address uses the old value. The sum is kept as
	// a full 32-bit word: 0xFFFF becomes 0x10000, which PushVi16 and PushAddress then read as 0.
	void Increment(CCodeGen* codeGen, uint32_t reg)
	{
		if(reg == 0)
		{
			return;
		}
		codeGen->PushRelative(VI(reg));
		codeGen->PushConstant(1);
		codeGen->Add();
		codeGen->PullRelative(VI(reg));
	}

	// delayedJumpAddr = taken ? target : 1, with the condition on the stack.
	void BranchOn(const INSTRUCTION& i, bool sense)
	{
		CCodeGen* codeGen = i.codeGen;
		// The not-taken value is stored first, so a single conditional block is enough. Real
		// targets are multiples of 8, so 1 cannot be confused with one, whereas 0 can be a target:
		// a branch at 0x3FF8 with offset 0 wraps to it. The condition stays on the stack below
		// this push and pull until BeginIf uses it.
		codeGen->PushConstant(1);
		codeGen->PullRelative(DELAYED_JUMP);
		codeGen->BeginIf(sense);
		{
			codeGen->PushConstant(BranchTarget(i.address, i.word));
			codeGen->PullRelative(DELAYED_JUMP);
		}
		codeGen->EndIf();
	}

	// Integer registers sit in 32-bit words and the arithmetic here does not trim its results.
	// Subtracting 1 from 0 leaves 0xFFFFFFFF, which must compare equal to 0xFFFF, so comparisons,
	// stores and register jumps use this masked form.
	void PushVi16(CCodeGen* codeGen, uint32_t reg)
	{
		PushVi(codeGen, reg);
		codeGen->PushConstant(0xFFFF);
		codeGen->CommutativeOp(CCodeGen::AndOperation);
	}

	// Translators

	void Compile_LQ(const INSTRUCTION& i)
	{
		PushAddress(i.codeGen, Is(i.word), Imm11(i.word), 0);
		CallQuad(i, HostFunction(&VuMemory_LoadQuad), Ft(i.word));
	}

	void Compile_SQ(const INSTRUCTION& i)
	{
		PushAddress(i.codeGen, It(i.word), Imm11(i.word), 0);
		CallQuad(i, HostFunction(&VuMemory_StoreQuad), Fs(i.word));
	}

	void Compile_ILW(const INSTRUCTION& i)
	{
		// With VI0 as the destination no code is emitted at all, so the memory read is dropped
		// along with the write.
		if(It(i.word) == 0)
		{
			return;
		}
		// The dest field chooses which word of the quadword is read, instead of masking a vector
		// write as it does for LQ.
		PushAddress(i.codeGen, Is(i.word), Imm11(i.word), ComponentOffset(Dest(i.word)));
		ReadWord(i);
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	void Compile_ISW(const INSTRUCTION& i)
	{
		// The value has to be pushed before the address, as WriteWord expects it underneath.
		// Masking it makes the upper half of the stored word zero.
		PushVi16(i.codeGen, It(i.word));
		PushAddress(i.codeGen, Is(i.word), Imm11(i.word), ComponentOffset(Dest(i.word)));
		WriteWord(i);
	}

	void Compile_IADDIU(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		PushVi(i.codeGen, Is(i.word));
		i.codeGen->PushConstant(Imm15(i.word));
		i.codeGen->Add();
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	void Compile_ISUBIU(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		PushVi(i.codeGen, Is(i.word));
		i.codeGen->PushConstant(Imm15(i.word));
		i.codeGen->Sub();
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	void Compile_FCSET(const INSTRUCTION& i)
	{
		// Replaces the whole clip word with the immediate; nothing of the earlier flags is kept.
		i.codeGen->PushConstant(Imm24(i.word));
		i.codeGen->PullRelative(CLIP);
	}

	// VI1 becomes 1 if at least one clip bit selected by the immediate is set, otherwise 0. The
	// destination is fixed, so there is no VI0 case to skip.
	void Compile_FCAND(const INSTRUCTION& i)
	{
		i.codeGen->PushRelative(CLIP);
		i.codeGen->PushConstant(Imm24(i.word));
		i.codeGen->CommutativeOp(CCodeGen::AndOperation);
		i.codeGen->PushConstant(0);
		i.codeGen->Cmp(CCodeGen::CONDITION_NOT_EQUAL);
		i.codeGen->PullRelative(VI(1));
	}

	// VI1 becomes 1 only if the clip flags and the immediate together fill all 24 bits. Flags
	// 0xFFFF00 with immediate 0x0000FF give 1; with 0x0000FE they give 0. The mask before the
	// comparison discards bits above 23.
	void Compile_FCOR(const INSTRUCTION& i)
	{
		i.codeGen->PushRelative(CLIP);
		i.codeGen->PushConstant(Imm24(i.word));
		i.codeGen->CommutativeOp(CCodeGen::OrOperation);
		i.codeGen->PushConstant(0xFFFFFF);
		i.codeGen->CommutativeOp(CCodeGen::AndOperation);
		i.codeGen->PushConstant(0xFFFFFF);
		i.codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
		i.codeGen->PullRelative(VI(1));
	}

	void Compile_FSAND(const INSTRUCTION& i)
	{
		printf("Warning: Using FSAND.\r\n");
		if(It(i.word) == 0)
		{
			return;
		}
		i.codeGen->PushConstant(0);
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	void Compile_FMAND(const INSTRUCTION& i)
	{
		printf("Warning: Using FMAND.\r\n");
		if(It(i.word) == 0)
		{
			return;
		}
		CCodeGen* codeGen = i.codeGen;
		// Bit 7 - c for each component c whose sign word is set.
		codeGen->PushConstant(0);
		// The 0 pushed above gives the first OR its left operand, and the running result stays on
		// the stack between rounds. With sign words 0 and 2 set the loop yields 0x80 | 0x20 =
		// 0xA0.
		for(unsigned int component = 0; component < 4; component++)
		{
			codeGen->PushRelative(SIGN_FLAGS(component));
			codeGen->PushConstant(0);
			codeGen->Cmp(CCodeGen::CONDITION_NOT_EQUAL);
			codeGen->ShlConst(static_cast<uint8_t>(7 - component));
			codeGen->CommutativeOp(CCodeGen::OrOperation);
		}
		// The mask register is read before the destination is written, so is and it may be the
		// same register. A mask of 0x80 applied to 0xA0 leaves 0x80.
		PushVi(codeGen, Is(i.word));
		codeGen->CommutativeOp(CCodeGen::AndOperation);
		codeGen->PullRelative(VI(It(i.word)));
	}

	// Copies only the low 12 bits of the clip word, so the result fits a 16-bit register.
	void Compile_FCGET(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		i.codeGen->PushRelative(CLIP);
		i.codeGen->PushConstant(0xFFF);
		i.codeGen->CommutativeOp(CCodeGen::AndOperation);
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	// The link is a constant known while translating. A link to VI0 is dropped, and the branch
	// itself still takes place.
	void StoreLink(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		i.codeGen->PushConstant(LinkValue(i.address));
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	// Unconditional, so DELAYED_JUMP gets the target directly without the not-taken value that
	// BranchOn writes.
	void Compile_B(const INSTRUCTION& i)
	{
		i.codeGen->PushConstant(BranchTarget(i.address, i.word));
		i.codeGen->PullRelative(DELAYED_JUMP);
	}

	void Compile_BAL(const INSTRUCTION& i)
	{
		StoreLink(i);
		Compile_B(i);
	}

	// The target wraps inside micro memory like a branch's.
	void JumpToRegister(const INSTRUCTION& i)
	{
		// The register holds a pair index, as LinkValue stores it, and the shift turns it into a
		// byte address. Index 0x22 goes to 0x110, while 0x800 becomes 0x4000 and wraps to 0.
		PushVi16(i.codeGen, Is(i.word));
		i.codeGen->ShlConst(3);
		i.codeGen->PushConstant(CMA_VU::MICRO_ADDRESS_MASK);
		i.codeGen->CommutativeOp(CCodeGen::AndOperation);
		i.codeGen->PullRelative(DELAYED_JUMP);
	}

	void Compile_JR(const INSTRUCTION& i)
	{
		JumpToRegister(i);
	}

	void Compile_JALR(const INSTRUCTION& i)
	{
		// VI[is] is read after the link is written.
		StoreLink(i);
		JumpToRegister(i);
	}

	void Compile_IBEQ(const INSTRUCTION& i)
	{
		PushVi16(i.codeGen, Is(i.word));
		PushVi16(i.codeGen, It(i.word));
		i.codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
		BranchOn(i, true);
	}

	// Emits the same equality test as IBEQ and takes the branch when it fails; the other branch
	// pairs below are inverted the same way.
	void Compile_IBNE(const INSTRUCTION& i)
	{
		PushVi16(i.codeGen, Is(i.word));
		PushVi16(i.codeGen, It(i.word));
		i.codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
		BranchOn(i, false);
	}

	// Bit 15 is the sign of a 16-bit register. The result is 0x8000 or 0, not 1 or 0, so the
	// branch depends on zero against nonzero. For 0xFFFF it is 0x8000, which takes IBLTZ; for 0 it
	// is 0, which takes IBGEZ.
	void PushBit15(const INSTRUCTION& i)
	{
		PushVi(i.codeGen, Is(i.word));
		i.codeGen->PushConstant(0x8000);
		i.codeGen->CommutativeOp(CCodeGen::AndOperation);
	}

	void Compile_IBLTZ(const INSTRUCTION& i)
	{
		PushBit15(i);
		BranchOn(i, true);
	}

	void Compile_IBGEZ(const INSTRUCTION& i)
	{
		PushBit15(i);
		BranchOn(i, false);
	}

	// The sign bit alone cannot tell zero from positive, so this does a full signed comparison.
	// Without the sign extension 0x8000 would count as 32768 and pass, where it has to be -32768
	// and fail.
	void PushGreaterThanZero(const INSTRUCTION& i)
	{
		PushVi(i.codeGen, Is(i.word));
		i.codeGen->SignExt16();
		i.codeGen->PushConstant(0);
		i.codeGen->Cmp(CCodeGen::CONDITION_GREATER);
	}

	void Compile_IBGTZ(const INSTRUCTION& i)
	{
		PushGreaterThanZero(i);
		BranchOn(i, true);
	}

	void Compile_IBLEZ(const INSTRUCTION& i)
	{
		PushGreaterThanZero(i);
		BranchOn(i, false);
	}

	// A null operation means addition, and subtract takes priority over the operation. Both
	// sources are pushed before the result is stored, so id may equal is or it.
	void IntegerOperation(const INSTRUCTION& i, const CCodeGen::OPERATION* operation, bool subtract)
	{
		if(Id(i.word) == 0)
		{
			return;
		}
		PushVi(i.codeGen, Is(i.word));
		PushVi(i.codeGen, It(i.word));
		if(subtract)
		{
			i.codeGen->Sub();
		}
		else if(operation == nullptr)
		{
			i.codeGen->Add();
		}
		else
		{
			i.codeGen->CommutativeOp(*operation);
		}
		i.codeGen->PullRelative(VI(Id(i.word)));
	}

	void Compile_IADD(const INSTRUCTION& i)
	{
		IntegerOperation(i, nullptr, false);
	}

	void Compile_ISUB(const INSTRUCTION& i)
	{
		IntegerOperation(i, nullptr, true);
	}

	void Compile_IAND(const INSTRUCTION& i)
	{
		IntegerOperation(i, &CCodeGen::AndOperation, false);
	}

	void Compile_IOR(const INSTRUCTION& i)
	{
		IntegerOperation(i, &CCodeGen::OrOperation, false);
	}

	void Compile_IADDI(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		PushVi(i.codeGen, Is(i.word));
		i.codeGen->PushConstant(Imm5(i.word));
		i.codeGen->Add();
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	// Only unpacks the fields; VuOps emits the code, as it also does for MR32, DIV, RSQRT, RGET
	// and RINIT.
	void Compile_MOVE(const INSTRUCTION& i)
	{
		VuOps::MOVE(i.codeGen, Dest(i.word), Ft(i.word), Fs(i.word));
	}

	void Compile_MR32(const INSTRUCTION& i)
	{
		VuOps::MR32(i.codeGen, Dest(i.word), Ft(i.word), Fs(i.word));
	}

	// The increment comes last so that the load uses the old base. It also happens when the dest
	// mask is empty, since nothing here tests the mask.
	void Compile_LQI(const INSTRUCTION& i)
	{
		PushAddress(i.codeGen, Is(i.word), 0, 0);
		CallQuad(i, HostFunction(&VuMemory_LoadQuad), Ft(i.word));
		Increment(i.codeGen, Is(i.word));
	}

	void Compile_SQI(const INSTRUCTION& i)
	{
		PushAddress(i.codeGen, It(i.word), 0, 0);
		CallQuad(i, HostFunction(&VuMemory_StoreQuad), Fs(i.word));
		Increment(i.codeGen, It(i.word));
	}

	void Compile_DIV(const INSTRUCTION& i)
	{
		VuOps::DIV(i.codeGen, Fs(i.word), Fsf(i.word), Ft(i.word), Ftf(i.word));
	}

	void Compile_RSQRT(const INSTRUCTION& i)
	{
		VuOps::RSQRT(i.codeGen, Fs(i.word), Fsf(i.word), Ft(i.word), Ftf(i.word));
	}

	// Copies the raw 32-bit word of the chosen component with no float conversion; its upper half
	// goes into the register's word too.
	void Compile_MTIR(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		i.codeGen->PushRelative(VF(Fs(i.word), Fsf(i.word)));
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	// Each dest component of VF[ft] gets the word that push leaves.
	template <typename Push> void StoreEachComponent(const INSTRUCTION& i, const Push& push)
	{
		// Writes to VF0 are dropped here, before any code is emitted. The push runs again for each
		// selected component because every store takes its value off the stack.
		uint32_t ft = Ft(i.word);
		if(ft == 0)
		{
			return;
		}
		for(unsigned int component = 0; component < 4; component++)
		{
			if(HasComponent(Dest(i.word), component))
			{
				push();
				i.codeGen->PullRelative(VF(ft, component));
			}
		}
	}

	void Compile_MFP(const INSTRUCTION& i)
	{
		StoreEachComponent(i, [&]() { i.codeGen->PushRelative(P); });
	}

	// The low 16 bits are sign-extended to fill the vector word: 0xFFFF is stored as 0xFFFFFFFF.
	// The bits remain an integer and are not converted to a float.
	void Compile_MFIR(const INSTRUCTION& i)
	{
		StoreEachComponent(i,
		                   [&]()
		                   {
			                   PushVi(i.codeGen, Is(i.word));
			                   i.codeGen->SignExt16();
		                   });
	}

	void Compile_XTOP(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		// Pushed without PushAddress, whose mask would cut 0x8400 down to 0x0400 inside data
		// memory.
		i.codeGen->PushConstant(VU_TOP);
		ReadWord(i);
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	void Compile_XITOP(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		i.codeGen->PushConstant(VU_ITOP);
		ReadWord(i);
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	// The register value goes below the address for WriteWord. The write to this address is the
	// only effect emitted here.
	void Compile_XGKICK(const INSTRUCTION& i)
	{
		PushVi(i.codeGen, Is(i.word));
		i.codeGen->PushConstant(VU_XGKICK);
		WriteWord(i);
	}

	void Compile_ESIN(const INSTRUCTION& i)
	{
		// P = the sum of c_k * x^(2k+1), k = 0..4, in order of k; the power
		// waits in the scratch word, the sum in P.
		static const uint32_t coefficients[5] = {0x3F800000, 0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14};
		CCodeGen* codeGen = i.codeGen;
		uint32_t x = VF(Fs(i.word), Fsf(i.word));
		codeGen->PushRelative(x);
		codeGen->PullRelative(TEMP);
		// The loop runs while translating, so the generated code is straight-line. The first round
		// stores c_0 * x in P; each later round multiplies the scratch power by x twice, then adds
		// its term. For k = 2 the scratch word goes from x^3 to x^5 and P gains c_2 * x^5.
		for(unsigned int k = 0; k < 5; k++)
		{
			if(k != 0)
			{
				codeGen->FpPushSingle(TEMP);
				codeGen->FpPushSingle(x);
				codeGen->FpMul();
				codeGen->FpPushSingle(x);
				codeGen->FpMul();
				codeGen->FpPullSingle(TEMP);
			}
			float coefficient = 0;
			// The coefficients are kept as bit patterns and copied byte for byte, which gives the
			// exact float without breaking aliasing rules.
			memcpy(&coefficient, &coefficients[k], sizeof(coefficient));
			if(k != 0)
			{
				codeGen->FpPushSingle(P);
			}
			codeGen->FpPushConstant(coefficient);
			codeGen->FpPushSingle(TEMP);
			codeGen->FpMul();
			if(k != 0)
			{
				// The sum so far plus the term.
				codeGen->FpAdd();
			}
			codeGen->FpPullSingle(P);
		}
	}

	void Compile_ERCPR(const INSTRUCTION& i)
	{
		i.codeGen->FpPushSingle(VF(Fs(i.word), Fsf(i.word)));
		i.codeGen->FpRcpl();
		i.codeGen->FpPullSingle(P);
	}

	void Compile_ERLENG(const INSTRUCTION& i)
	{
		CCodeGen* codeGen = i.codeGen;
		uint32_t fs = Fs(i.word);
		// Leaves three squares on the stack, to be folded by the two additions; the fourth
		// component takes no part. For (1, 2, 2) the sum is 1 + (4 + 4) = 9 and P becomes about
		// 1/3.
		for(unsigned int component = 0; component < 3; component++)
		{
			codeGen->FpPushSingle(VF(fs, component));
			codeGen->FpPushSingle(VF(fs, component));
			codeGen->FpMul();
		}
		// x² + (y² + z²)
		codeGen->FpAdd();
		codeGen->FpAdd();
		codeGen->FpRsqrt();
		codeGen->FpPullSingle(P);
	}

	void Compile_RGET(const INSTRUCTION& i)
	{
		VuOps::RGET(i.codeGen, Dest(i.word), Ft(i.word));
	}

	void Compile_RINIT(const INSTRUCTION& i)
	{
		VuOps::RINIT(i.codeGen, Fs(i.word), Fsf(i.word));
	}

	// ILW without an offset: the dest field again picks the word to read.
	void Compile_ILWR(const INSTRUCTION& i)
	{
		if(It(i.word) == 0)
		{
			return;
		}
		PushAddress(i.codeGen, Is(i.word), 0, ComponentOffset(Dest(i.word)));
		ReadWord(i);
		i.codeGen->PullRelative(VI(It(i.word)));
	}

	// WAITQ and WAITP emit no code but still need a handler, because CompileInstruction treats a
	// null one as illegal. For P, the translators above store their result at once, so there is no
	// pending value to wait for.
	void Compile_Nothing(const INSTRUCTION&) {}

	// The tables: MAIN by bits 25-31, LOWEROP by bits 0-5, 0-3 its Vx0-Vx3.
	enum : uint32_t
	{
		// Values 0 to 3 are used directly as indexes into the Vx arrays, so these two must stay
		// outside that range.
		MAIN = 4,
		LOWEROP = 5,
	};

	// One row feeds the handler, text and operand tables at the same slot, which keeps the three
	// in step.
	struct LOWERENTRY
	{
		uint32_t table;
		uint32_t index;
		const char* name;
		MIPSINSTROPERANDS operands;
		// A non-null value is what marks the row as a branch, so JR and JALR carry Target_None
		// although their target is unknown in advance.
		MIPSINSTRBRANCHTARGET target; // branches only
		CMA_VU::CompileHandler compile;
		VUOPERANDFILLER fill;
	};

	// A MAIN index must stay below 0x80 and avoid 0x40, a LOWEROP index must stay below 0x3C and a
	// Vx index below 0x20, because the excluded slots lead to sub-tables or lie past the field. If
	// two rows shared a slot, the later one would win. LQI in table 0 at 0x0D matches words whose
	// top seven bits are 0x40 and whose low 11 bits are (0x0D << 6) | 0x3C = 0x37C.
	const LOWERENTRY g_entries[] = {
	    {MAIN, 0x00, "LQ", Operands_FtDestOffsetIs, nullptr, Compile_LQ, Fill_LQ},
	    {MAIN, 0x01, "SQ", Operands_FsDestOffsetIt, nullptr, Compile_SQ, Fill_SQ},
	    {MAIN, 0x04, "ILW", Operands_ItOffsetIsDest, nullptr, Compile_ILW, Fill_ItFromIs},
	    {MAIN, 0x05, "ISW", Operands_ItOffsetIsDest, nullptr, Compile_ISW, Fill_ItFromIsIt},
	    {MAIN, 0x08, "IADDIU", Operands_ItIsImm15, nullptr, Compile_IADDIU, Fill_ItFromIs},
	    {MAIN, 0x09, "ISUBIU", Operands_ItIsImm15, nullptr, Compile_ISUBIU, Fill_ItFromIs},
	    {MAIN, 0x11, "FCSET", Operands_Imm24, nullptr, Compile_FCSET, nullptr},
	    {MAIN, 0x12, "FCAND", Operands_Vi1Imm24, nullptr, Compile_FCAND, nullptr},
	    {MAIN, 0x13, "FCOR", Operands_Vi1Imm24, nullptr, Compile_FCOR, nullptr},
	    {MAIN, 0x16, "FSAND", Operands_ItImm12, nullptr, Compile_FSAND, Fill_It},
	    {MAIN, 0x1A, "FMAND", Operands_ItIs, nullptr, Compile_FMAND, Fill_ItFromIs},
	    {MAIN, 0x1C, "FCGET", Operands_It, nullptr, Compile_FCGET, Fill_It},
	    {MAIN, 0x20, "B", Operands_Target, Target_Branch, Compile_B, nullptr},
	    {MAIN, 0x21, "BAL", Operands_ItTarget, Target_Branch, Compile_BAL, Fill_It},
	    {MAIN, 0x24, "JR", Operands_Is, Target_None, Compile_JR, Fill_Is},
	    {MAIN, 0x25, "JALR", Operands_ItIs, Target_None, Compile_JALR, Fill_ItFromIs},
	    {MAIN, 0x28, "IBEQ", Operands_ItIsTarget, Target_Branch, Compile_IBEQ, Fill_ItFromIsIt},
	    {MAIN, 0x29, "IBNE", Operands_ItIsTarget, Target_Branch, Compile_IBNE, Fill_ItFromIsIt},
	    {MAIN, 0x2C, "IBLTZ", Operands_IsTarget, Target_Branch, Compile_IBLTZ, Fill_Is},
	    {MAIN, 0x2D, "IBGTZ", Operands_IsTarget, Target_Branch, Compile_IBGTZ, Fill_Is},
	    {MAIN, 0x2E, "IBLEZ", Operands_IsTarget, Target_Branch, Compile_IBLEZ, Fill_Is},
	    {MAIN, 0x2F, "IBGEZ", Operands_IsTarget, Target_Branch, Compile_IBGEZ, Fill_Is},

	    {LOWEROP, 0x30, "IADD", Operands_IdIsIt, nullptr, Compile_IADD, Fill_IdFromIsIt},
	    {LOWEROP, 0x31, "ISUB", Operands_IdIsIt, nullptr, Compile_ISUB, Fill_IdFromIsIt},
	    {LOWEROP, 0x32, "IADDI", Operands_ItIsImm5, nullptr, Compile_IADDI, Fill_ItFromIs},
	    {LOWEROP, 0x34, "IAND", Operands_IdIsIt, nullptr, Compile_IAND, Fill_IdFromIsIt},
	    {LOWEROP, 0x35, "IOR", Operands_IdIsIt, nullptr, Compile_IOR, Fill_IdFromIsIt},

	    {0, 0x0C, "MOVE", Operands_FtFsDest, nullptr, Compile_MOVE, Fill_FtFromFs},
	    {0, 0x0D, "LQI", Operands_FtDestIsIncrement, nullptr, Compile_LQI, Fill_LQI},
	    {0, 0x0E, "DIV", Operands_QFsfFtf, nullptr, Compile_DIV, Fill_FsFt},
	    {0, 0x0F, "MTIR", Operands_ItFsf, nullptr, Compile_MTIR, Fill_ItFromFs},
	    {0, 0x19, "MFP", Operands_FtDestP, nullptr, Compile_MFP, Fill_Ft},
	    {0, 0x1A, "XTOP", Operands_It, nullptr, Compile_XTOP, Fill_It},
	    {0, 0x1B, "XGKICK", Operands_Is, nullptr, Compile_XGKICK, Fill_Is},
	    {0, 0x1F, "ESIN", Operands_PFsf, nullptr, Compile_ESIN, Fill_Fs},
	    {1, 0x0C, "MR32", Operands_FtFsDest, nullptr, Compile_MR32, Fill_FtFromFs},
	    {1, 0x0D, "SQI", Operands_FsDestItIncrement, nullptr, Compile_SQI, Fill_SQI},
	    {1, 0x0F, "MFIR", Operands_FtDestIs, nullptr, Compile_MFIR, Fill_FtFromIs},
	    {1, 0x10, "RGET", Operands_FtDestR, nullptr, Compile_RGET, Fill_Ft},
	    {1, 0x1A, "XITOP", Operands_It, nullptr, Compile_XITOP, Fill_It},
	    {2, 0x0E, "RSQRT", Operands_QFsfFtf, nullptr, Compile_RSQRT, Fill_FsFt},
	    {2, 0x0F, "ILWR", Operands_ItIsDest, nullptr, Compile_ILWR, Fill_ItFromIs},
	    {2, 0x10, "RINIT", Operands_RFsf, nullptr, Compile_RINIT, Fill_Fs},
	    {2, 0x1E, "ERCPR", Operands_PFsf, nullptr, Compile_ERCPR, Fill_Fs},
	    {3, 0x0E, "WAITQ", nullptr, nullptr, Compile_Nothing, nullptr},
	    {3, 0x1C, "ERLENG", Operands_PFs, nullptr, Compile_ERLENG, Fill_Fs},
	    {3, 0x1E, "WAITP", nullptr, nullptr, Compile_Nothing, nullptr},
	};

	const char* const VX_NAMES[4] = {"Vx0", "Vx1", "Vx2", "Vx3"};

	// Taking the array by reference keeps its length, so the loop covers the whole table and slots
	// without a row hold the None entry.
	template <size_t SIZE> void ClearInfo(MIPSINSTRINFO (&table)[SIZE])
	{
		for(auto& info : table)
		{
			info = MipsInstrInfo::None();
		}
	}
}

// Each table is given a shift, a mask and an entry array. The three levels use bits 25-31, bits
// 0-5 and bits 6-10, and CompileInstruction repeats these fields by hand, so a change has to be
// made in both places. Links between tables are pointers to members of this object and hold only
// while it stays in place.
CMA_VU::CLower::CLower()
    : CMIPSInstructionFactory(MIPS_REGSIZE_32)
    , m_infoTable{25, 0x7F, m_info}
    , m_opInfoTable{0, 0x3F, m_opInfo}
    , m_vxInfoTables{{6, 0x1F, m_vxInfo[0]}, {6, 0x1F, m_vxInfo[1]}, {6, 0x1F, m_vxInfo[2]}, {6, 0x1F, m_vxInfo[3]}}
    , m_operandTable{25, 0x7F, m_operands}
    , m_opOperandTable{0, 0x3F, m_opOperands}
    , m_vxOperandTables{{6, 0x1F, m_vxOperands[0]},
                        {6, 0x1F, m_vxOperands[1]},
                        {6, 0x1F, m_vxOperands[2]},
                        {6, 0x1F, m_vxOperands[3]}}
{
	SetupInstructionTables();
}

void CMA_VU::CLower::SetupInstructionTables()
{
	// Clearing has to come before the rows are copied in, or it would wipe them.
	ClearInfo(m_info);
	ClearInfo(m_opInfo);
	for(auto& table : m_vxInfo)
	{
		ClearInfo(table);
	}
	for(const auto& entry : g_entries)
	{
		MIPSINSTRINFO info = (entry.target != nullptr) ? MipsInstrInfo::Branch(entry.name, entry.operands, entry.target)
		                                               : MipsInstrInfo::Instruction(entry.name, entry.operands);
		VUOPERANDINFO operands = {entry.fill, nullptr};
		switch(entry.table)
		{
		case MAIN:
			m_handlers[entry.index] = entry.compile;
			m_info[entry.index] = info;
			m_operands[entry.index] = operands;
			break;
		case LOWEROP:
			m_opHandlers[entry.index] = entry.compile;
			m_opInfo[entry.index] = info;
			m_opOperands[entry.index] = operands;
			break;
		// Here the table number is 0 to 3 and serves as the array index.
		default:
			m_vxHandlers[entry.table][entry.index] = entry.compile;
			m_vxInfo[entry.table][entry.index] = info;
			m_vxOperands[entry.table][entry.index] = operands;
			break;
		}
	}
	// The links are set after the rows, so these slots end up pointing to sub-tables whatever the
	// rows contain. No handler is stored for them, as CompileInstruction tests for 0x40 itself.
	m_info[0x40] = MipsInstrInfo::SubTable("LowerOP", &m_opInfoTable);
	m_operands[0x40] = {nullptr, &m_opOperandTable};
	for(unsigned int table = 0; table < 4; table++)
	{
		// The low six bits 0x3C to 0x3F select Vx0 to Vx3, so the last four slots of this table
		// are links and not instructions.
		m_opInfo[0x3C + table] = MipsInstrInfo::SubTable(VX_NAMES[table], &m_vxInfoTables[table]);
		m_opOperands[0x3C + table] = {nullptr, &m_vxOperandTables[table]};
	}
}

void CMA_VU::CLower::GetOperands(uint32_t word, VUOPERANDS& operands) const
{
	// Resetting first means a NOP or an entry without a filler returns a default record, not
	// leftovers from an earlier call.
	operands = VUOPERANDS{};
	if(word == LOWER_NOP)
	{
		return;
	}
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

// The address must be that of the lower word, since the upper word is read from address + 4. That
// word is checked first because an immediate value could look like any opcode, the NOP included.
void CMA_VU::CLower::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	// With the upper word's I bit the lower word is I's value, not code.
	if(context->memoryMap->GetInstruction(address + 4) & UPPER_I_BIT)
	{
		return;
	}
	uint32_t word = context->memoryMap->GetInstruction(address);
	if(word == LOWER_NOP)
	{
		return;
	}
	SetupInstruction(address, word, codeGen, context);
	CompileHandler handler = nullptr;
	uint32_t operation = (word >> 25) & 0x7F;
	if(operation == 0x40)
	{
		uint32_t function = word & 0x3F;
		// Function codes from 0x3C up use bits 6-10 as a second index, the same choice the
		// sub-table links make. Function 0x3D with 0x0D in those bits picks m_vxHandlers[1][0x0D],
		// which is SQI.
		handler = (function >= 0x3C) ? m_vxHandlers[function - 0x3C][(word >> 6) & 0x1F] : m_opHandlers[function];
	}
	else
	{
		handler = m_handlers[operation];
	}
	if(handler == nullptr)
	{
		EmitIllegal();
	}
	handler(INSTRUCTION{codeGen, context, address, word});
}
