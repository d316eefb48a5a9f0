/*
 * Emits the code for each instruction as pushes, operations and pulls on the generator's operand
 * stack, with guest registers addressed by their offsets in the CPU state. Tests on m_regSize or
 * on register numbers are decided once, during translation, while BeginIf and BeginIfElse emit
 * tests that run with the guest code. A translator must leave the stack as it found it, so each
 * pushed value is pulled, consumed by an operation or dropped. Jumps and traps only record state,
 * in the delayed jump address or the exception flag, and leave acting on it to other code. Most
 * translators are thin wrappers that choose an operation or a sense for a shared helper.
 */
#include <stdexcept>
#include "codegen/CodeGen.h"
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCoprocessor.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryAccess.h"
#include "mips/MemoryMap.h"

// Translators of the MIPS IV instruction set. rX is the low word of general
// register X, rX.hi its second word; 64-bit means register size 64.

namespace
{
	const uint32_t OFFSET_PC = offsetof(MIPSCPUSTATE, pc);
	const uint32_t OFFSET_DELAYED_JUMP = offsetof(MIPSCPUSTATE, delayedJumpAddr);
	const uint32_t OFFSET_HAS_EXCEPTION = offsetof(MIPSCPUSTATE, hasException);

	// The offset is resolved during translation, so an invalid unit throws then and never reaches
	// the emitted code.
	uint32_t HiOffset(unsigned int unit)
	{
		switch(unit)
		{
		case 0:
			return offsetof(MIPSCPUSTATE, hi);
		case 1:
			return offsetof(MIPSCPUSTATE, hi1);
		default:
			throw std::runtime_error("Invalid unit number.");
		}
	}

	uint32_t LoOffset(unsigned int unit)
	{
		switch(unit)
		{
		case 0:
			return offsetof(MIPSCPUSTATE, lo);
		case 1:
			return offsetof(MIPSCPUSTATE, lo1);
		default:
			throw std::runtime_error("Invalid unit number.");
		}
	}

	// Gives the untyped pointer that the generator's calls take. The signature is lost here, so
	// the operands pushed for a call must match the function by hand.
	template <typename Function> const void* HostFunction(Function* function)
	{
		return reinterpret_cast<const void*>(function);
	}
}

// Fills the tables in two passes: Illegal goes everywhere first, then the known opcodes overwrite
// it. The order matters, and it leaves no empty std::function, which would throw when called. The
// entries are the same for both register sizes.
void CMA_MIPSIV::SetupHandlerTables()
{
	// The returned closure holds a copy of the member pointer and this, so it stays valid after
	// bind itself goes out of scope.
	auto bind = [this](void (CMA_MIPSIV::*translator)()) { return [this, translator]() { (this->*translator)(); }; };
	for(auto& handler : m_primaryHandlers)
	{
		handler = bind(&CMA_MIPSIV::Illegal);
	}
	for(auto& handler : m_specialHandlers)
	{
		handler = bind(&CMA_MIPSIV::Illegal);
	}
	for(auto& handler : m_special2Handlers)
	{
		handler = bind(&CMA_MIPSIV::Illegal);
	}
	for(auto& handler : m_regImmHandlers)
	{
		handler = bind(&CMA_MIPSIV::Illegal);
	}

	const std::pair<unsigned int, void (CMA_MIPSIV::*)()> primary[] = {
	    {0x00, &CMA_MIPSIV::SPECIAL}, {0x01, &CMA_MIPSIV::REGIMM}, {0x02, &CMA_MIPSIV::J},
	    {0x03, &CMA_MIPSIV::JAL},     {0x04, &CMA_MIPSIV::BEQ},    {0x05, &CMA_MIPSIV::BNE},
	    {0x06, &CMA_MIPSIV::BLEZ},    {0x07, &CMA_MIPSIV::BGTZ},   {0x08, &CMA_MIPSIV::ADDI},
	    {0x09, &CMA_MIPSIV::ADDIU},   {0x0A, &CMA_MIPSIV::SLTI},   {0x0B, &CMA_MIPSIV::SLTIU},
	    {0x0C, &CMA_MIPSIV::ANDI},    {0x0D, &CMA_MIPSIV::ORI},    {0x0E, &CMA_MIPSIV::XORI},
	    {0x0F, &CMA_MIPSIV::LUI},     {0x10, &CMA_MIPSIV::COP0},   {0x11, &CMA_MIPSIV::COP1},
	    {0x12, &CMA_MIPSIV::COP2},    {0x14, &CMA_MIPSIV::BEQL},   {0x15, &CMA_MIPSIV::BNEL},
	    {0x16, &CMA_MIPSIV::BLEZL},   {0x17, &CMA_MIPSIV::BGTZL},  {0x19, &CMA_MIPSIV::DADDIU},
	    {0x1A, &CMA_MIPSIV::LDL},     {0x1B, &CMA_MIPSIV::LDR},    {0x1C, &CMA_MIPSIV::SPECIAL2},
	    {0x20, &CMA_MIPSIV::LB},      {0x21, &CMA_MIPSIV::LH},     {0x22, &CMA_MIPSIV::LWL},
	    {0x23, &CMA_MIPSIV::LW},      {0x24, &CMA_MIPSIV::LBU},    {0x25, &CMA_MIPSIV::LHU},
	    {0x26, &CMA_MIPSIV::LWR},     {0x27, &CMA_MIPSIV::LWU},    {0x28, &CMA_MIPSIV::SB},
	    {0x29, &CMA_MIPSIV::SH},      {0x2A, &CMA_MIPSIV::SWL},    {0x2B, &CMA_MIPSIV::SW},
	    {0x2C, &CMA_MIPSIV::SDL},     {0x2D, &CMA_MIPSIV::SDR},    {0x2E, &CMA_MIPSIV::SWR},
	    {0x2F, &CMA_MIPSIV::CACHE},   {0x31, &CMA_MIPSIV::LWC1},   {0x36, &CMA_MIPSIV::LDC2},
	    {0x37, &CMA_MIPSIV::LD},      {0x39, &CMA_MIPSIV::SWC1},   {0x3E, &CMA_MIPSIV::SDC2},
	    {0x3F, &CMA_MIPSIV::SD},
	};
	for(const auto& entry : primary)
	{
		m_primaryHandlers[entry.first] = bind(entry.second);
	}

	const std::pair<unsigned int, void (CMA_MIPSIV::*)()> special[] = {
	    {0x00, &CMA_MIPSIV::SLL},    {0x02, &CMA_MIPSIV::SRL},     {0x03, &CMA_MIPSIV::SRA},
	    {0x04, &CMA_MIPSIV::SLLV},   {0x06, &CMA_MIPSIV::SRLV},    {0x07, &CMA_MIPSIV::SRAV},
	    {0x08, &CMA_MIPSIV::JR},     {0x09, &CMA_MIPSIV::JALR},    {0x0A, &CMA_MIPSIV::MOVZ},
	    {0x0B, &CMA_MIPSIV::MOVN},   {0x0C, &CMA_MIPSIV::SYSCALL}, {0x0D, &CMA_MIPSIV::BREAK},
	    {0x0F, &CMA_MIPSIV::SYNC},   {0x10, &CMA_MIPSIV::MFHI},    {0x11, &CMA_MIPSIV::MTHI},
	    {0x12, &CMA_MIPSIV::MFLO},   {0x13, &CMA_MIPSIV::MTLO},    {0x14, &CMA_MIPSIV::DSLLV},
	    {0x16, &CMA_MIPSIV::DSRLV},  {0x18, &CMA_MIPSIV::MULT},    {0x19, &CMA_MIPSIV::MULTU},
	    {0x1A, &CMA_MIPSIV::DIV},    {0x1B, &CMA_MIPSIV::DIVU},    {0x20, &CMA_MIPSIV::ADD},
	    {0x21, &CMA_MIPSIV::ADDU},   {0x22, &CMA_MIPSIV::SUB},     {0x23, &CMA_MIPSIV::SUBU},
	    {0x24, &CMA_MIPSIV::AND},    {0x25, &CMA_MIPSIV::OR},      {0x26, &CMA_MIPSIV::XOR},
	    {0x27, &CMA_MIPSIV::NOR},    {0x2A, &CMA_MIPSIV::SLT},     {0x2B, &CMA_MIPSIV::SLTU},
	    {0x2D, &CMA_MIPSIV::DADDU},  {0x2F, &CMA_MIPSIV::DSUBU},   {0x38, &CMA_MIPSIV::DSLL},
	    {0x3A, &CMA_MIPSIV::DSRL},   {0x3B, &CMA_MIPSIV::DSRA},    {0x3C, &CMA_MIPSIV::DSLL32},
	    {0x3E, &CMA_MIPSIV::DSRL32}, {0x3F, &CMA_MIPSIV::DSRA32},
	};
	for(const auto& entry : special)
	{
		m_specialHandlers[entry.first] = bind(entry.second);
	}

	// Only the four plain and likely sign branches are known here; the other 28 entries keep
	// Illegal.
	m_regImmHandlers[0x00] = bind(&CMA_MIPSIV::BLTZ);
	m_regImmHandlers[0x01] = bind(&CMA_MIPSIV::BGEZ);
	m_regImmHandlers[0x02] = bind(&CMA_MIPSIV::BLTZL);
	m_regImmHandlers[0x03] = bind(&CMA_MIPSIV::BGEZL);
}

// Helpers

void CMA_MIPSIV::CallOperation(void (CCodeGen::*operation)())
{
	// Through a reference: GCC 12's vptr sanitizer miscompiles a member
	// pointer call on the member m_codeGen (it reads the pointer back from
	// the adjusted object), which broke the sanitizer builds.
	CCodeGen& codeGen = *m_codeGen;
	(codeGen.*operation)();
}

uint32_t CMA_MIPSIV::Gpr(unsigned int reg, unsigned int word) const
{
	return MIPSCPUSTATE_OFFSET::GPR(reg, word);
}

// SignExt leaves the value in place and puts its sign word on top, so the second word is pulled
// first. For 0x80000000 that stores 0xFFFFFFFF in word 1 and then 0x80000000 in word 0.
void CMA_MIPSIV::StoreExtended(unsigned int reg)
{
	if(m_regSize == MIPS_REGSIZE_64)
	{
		m_codeGen->SignExt();
		m_codeGen->PullRelative(Gpr(reg, 1));
	}
	m_codeGen->PullRelative(Gpr(reg, 0));
}

void CMA_MIPSIV::StoreHighZero(unsigned int reg)
{
	m_codeGen->PushConstant(0);
	m_codeGen->PullRelative(Gpr(reg, 1));
}

void CMA_MIPSIV::PushGprPair(unsigned int reg)
{
	m_codeGen->PushRelative(Gpr(reg, 0));
	m_codeGen->PushRelative(Gpr(reg, 1));
}

// The high word is on top and has to come off first, the reverse of PushGprPair.
void CMA_MIPSIV::PullGprPair(unsigned int reg)
{
	m_codeGen->PullRelative(Gpr(reg, 1));
	m_codeGen->PullRelative(Gpr(reg, 0));
}

// An operand takes two shadow-stack entries, the kind on top of the value. Both are pulled before
// the register check, since otherwise the operand itself would still count as a use. The register
// is freed only when no remaining operand, such as a copy made by PushAddressCopy, names it.
void CMA_MIPSIV::DropAddress()
{
	uint32_t kind = m_codeGen->m_Shadow.Pull();
	uint32_t value = m_codeGen->m_Shadow.Pull();
	if(kind == CCodeGen::OPERAND_REGISTER && !m_codeGen->IsRegisterOnStack(value))
	{
		m_codeGen->FreeRegister(value);
	}
}

void CMA_MIPSIV::PushAddressCopy(uint32_t depth)
{
	// Depth counts operands and each has two entries: depth 1 reads the kind at index 2 and the
	// value at index 3.
	uint32_t kind = m_codeGen->m_Shadow.GetAt(depth * 2);
	uint32_t value = m_codeGen->m_Shadow.GetAt(depth * 2 + 1);
	// The value goes first so that the kind ends up on top, as DropAddress expects. No code is
	// emitted; the copy names the same register as the original.
	m_codeGen->m_Shadow.Push(value);
	m_codeGen->m_Shadow.Push(kind);
}

void CMA_MIPSIV::EmitRead(const void* proxy, unsigned int size)
{
	// Reads from the memory region mapped at address 0 (the main RAM) go
	// straight to it; everything else through the proxy.
	const MEMORYMAPREGION* region = m_context->memoryMap->FindRegion(CMemoryMap::MAP_READ, 0);
	// The region is looked up during translation, so its host pointer becomes part of the emitted
	// code. Requiring end >= 3 keeps the limit below from wrapping: with end 3 and size 4 it is 1,
	// while end 0 would give a huge unsigned number.
	if(region != nullptr && region->type == MEMORYMAPREGION::MEMORY && region->start == 0 && region->end >= 3)
	{
		// The limit shrinks with the access size so that a wide access cannot run over the end.
		// With end 0x1FFFFFF it is 0x1FFFFFD for a word and 0x2000000 for a byte.
		m_codeGen->ReadMemory(proxy, m_context, region->memory, region->end + 2 - size, size);
	}
	else
	{
		// A null pointer with a limit of 0 offers no direct memory.
		m_codeGen->ReadMemory(proxy, m_context, nullptr, 0, size);
	}
}

// The stack runs from address to address and copy, then to address and value once the read has
// consumed the copy. Storing the value uncovers the original address, which is dropped last.
void CMA_MIPSIV::EmitLoad(const void* proxy, unsigned int size, void (CCodeGen::*extend)())
{
	EmitEffectiveAddress();
	PushAddressCopy(0);
	EmitRead(proxy, size);
	if(extend != nullptr)
	{
		CallOperation(extend);
	}
	StoreExtended(m_rt);
	DropAddress();
}

void CMA_MIPSIV::EmitWrite(const void* proxy, unsigned int size)
{
	// As reads: the region at address 0 directly, unless writes are watched.
	CMemoryMap& memoryMap = *m_context->memoryMap;
	// The watch test is made during translation too: code emitted while no handler is set keeps
	// its direct write.
	const MEMORYMAPREGION* region = memoryMap.FindRegion(CMemoryMap::MAP_WRITE, 0);
	if(region != nullptr && region->type == MEMORYMAPREGION::MEMORY && region->start == 0 && region->end >= 3 &&
	   !memoryMap.HasWriteNotifyHandler())
	{
		m_codeGen->WriteMemory(proxy, m_context, region->memory, region->end + 2 - size, size);
	}
	else
	{
		m_codeGen->WriteMemory(proxy, m_context, nullptr, 0, size);
	}
}

// The write needs the address above the value, so the address is pushed first, then rt, then a
// copy of the address from depth 1. The write consumes the upper two, and the original is dropped.
void CMA_MIPSIV::EmitStore(const void* proxy, unsigned int size)
{
	EmitEffectiveAddress();
	m_codeGen->PushRelative(Gpr(m_rt));
	PushAddressCopy(1);
	EmitWrite(proxy, size);
	DropAddress();
}

// The helper does the whole access, including any merge with rt, which is why it gets the
// register's number rather than its value. The call takes all three operands, so no address
// remains to be dropped.
void CMA_MIPSIV::EmitUnaligned(const void* helper)
{
	EmitEffectiveAddress();
	m_codeGen->PushConstant(m_rt);
	m_codeGen->PushReference(m_context);
	m_codeGen->Call(helper, 3, false);
}

void CMA_MIPSIV::CompileCoprocessor(unsigned int number)
{
	CMIPSCoprocessor* coprocessor = m_context->coprocessors[number];
	if(coprocessor == nullptr)
	{
		EmitIllegal();
	}
	// The coprocessor gets the instruction's address instead of the fields decoded here.
	coprocessor->CompileInstruction(m_address, m_codeGen, m_context);
}

// Stores the 64-bit product as two 32-bit halves, each sign-extended in its own 64-bit register.
// Unsigned 0xFFFFFFFF times 0xFFFFFFFF is 0xFFFFFFFE00000001: LO becomes 1 with second word 0, and
// HI 0xFFFFFFFE with second word 0xFFFFFFFF.
void CMA_MIPSIV::Template_Mult(unsigned int unit, void (CCodeGen::*multiply)())
{
	uint32_t hi = HiOffset(unit);
	uint32_t lo = LoOffset(unit);
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushRelative(Gpr(m_rt));
	CallOperation(multiply);
	// The product's low word is on top, its high word below.
	if(m_regSize == MIPS_REGSIZE_64)
	{
		// The extension applies to the top operand, so LO must be pulled completely before the
		// high half is uncovered and extended.
		m_codeGen->SignExt();
		m_codeGen->PullRelative(lo + 4);
	}
	m_codeGen->PullRelative(lo);
	if(m_regSize == MIPS_REGSIZE_64)
	{
		m_codeGen->SignExt();
		m_codeGen->PullRelative(hi + 4);
	}
	m_codeGen->PullRelative(hi);
	// A nonzero rd also receives LO. It is read back from the state because the product has
	// already left the stack.
	if(m_rd != 0)
	{
		m_codeGen->PushRelative(lo);
		m_codeGen->PullRelative(Gpr(m_rd, 0));
		m_codeGen->PushRelative(lo + 4);
		m_codeGen->PullRelative(Gpr(m_rd, 1));
	}
}

// The divisor is tested when the guest code runs, so the host's divide instruction is never
// reached with zero. For 7 divided by 2 unsigned, LO gets 3 and HI gets 1.
void CMA_MIPSIV::Template_Div(unsigned int unit, void (CCodeGen::*divide)())
{
	uint32_t hi = HiOffset(unit);
	uint32_t lo = LoOffset(unit);
	// BeginIfElse(false) enters its first block when this value is zero.
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->BeginIfElse(false);
	{
		// A zero divisor gives all ones in both words of LO and HI.
		for(uint32_t offset : {lo, lo + 4, hi, hi + 4})
		{
			m_codeGen->PushConstant(0xFFFFFFFF);
			m_codeGen->PullRelative(offset);
		}
	}
	m_codeGen->Else();
	{
		m_codeGen->PushRelative(Gpr(m_rs));
		m_codeGen->PushRelative(Gpr(m_rt));
		CallOperation(divide);
		// The quotient is on top, the remainder below.
		if(m_regSize == MIPS_REGSIZE_64)
		{
			m_codeGen->SignExt();
			m_codeGen->PullRelative(lo + 4);
		}
		m_codeGen->PullRelative(lo);
		if(m_regSize == MIPS_REGSIZE_64)
		{
			m_codeGen->SignExt();
			m_codeGen->PullRelative(hi + 4);
		}
		m_codeGen->PullRelative(hi);
	}
	m_codeGen->EndIf();
}

void CMA_MIPSIV::Illegal()
{
	EmitIllegal();
}

// Conditions

void CMA_MIPSIV::PushConditionRsEqualsRt()
{
	if(m_regSize == MIPS_REGSIZE_64)
	{
		// Both words take part: registers that agree in the low word and differ in the high one
		// are not equal.
		PushGprPair(m_rs);
		PushGprPair(m_rt);
		m_codeGen->Cmp64Equal();
	}
	else
	{
		m_codeGen->PushRelative(Gpr(m_rs));
		m_codeGen->PushRelative(Gpr(m_rt));
		m_codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
	}
}

void CMA_MIPSIV::PushConditionRsLessOrEqualZero()
{
	if(m_regSize == MIPS_REGSIZE_64)
	{
		// The low word alone would mislead: with low word 0 and high word 1, rs is positive. The
		// two zero constants form the 64-bit zero.
		PushGprPair(m_rs);
		m_codeGen->PushConstant(0);
		m_codeGen->PushConstant(0);
		m_codeGen->Cmp64Less(true, true);
	}
	else
	{
		m_codeGen->PushRelative(Gpr(m_rs));
		m_codeGen->PushConstant(0);
		m_codeGen->Cmp(CCodeGen::CONDITION_LESS_OR_EQUAL);
	}
}

// True when rs is zero or positive. Only the word that holds the sign bit is needed, word 1 for
// 64-bit registers and word 0 otherwise.
void CMA_MIPSIV::PushConditionRsSignClear()
{
	m_codeGen->PushConstant(0);
	m_codeGen->PushRelative(Gpr(m_rs, m_regSize == MIPS_REGSIZE_64 ? 1 : 0));
	m_codeGen->PushConstant(0x80000000);
	m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	m_codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
}

void CMA_MIPSIV::PushConditionRtIsZero()
{
	if(m_regSize == MIPS_REGSIZE_64)
	{
		PushGprPair(m_rt);
		m_codeGen->PushConstant(0);
		m_codeGen->PushConstant(0);
		m_codeGen->Cmp64Equal();
	}
	else
	{
		m_codeGen->PushRelative(Gpr(m_rt));
		m_codeGen->PushConstant(0);
		m_codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
	}
}

// Primary table

void CMA_MIPSIV::SPECIAL()
{
	// The mask keeps the index within the table's 64 entries.
	m_specialHandlers[m_opcode & 0x3F]();
}

void CMA_MIPSIV::REGIMM()
{
	// In this opcode group the rt field selects the operation and names no register.
	m_regImmHandlers[m_rt]();
}

void CMA_MIPSIV::SPECIAL2()
{
	m_special2Handlers[m_opcode & 0x3F]();
}

// The jump keeps the top four bits of the delay slot's address and takes the rest from the
// instruction. At 0x80001000 an index of 0x500 gives 0x80001400. Only the delayed address is set,
// so that the delay slot can still run.
void CMA_MIPSIV::J()
{
	m_codeGen->PushConstant(((m_address + 4) & 0xF0000000) | ((m_opcode & 0x03FFFFFF) << 2));
	m_codeGen->PullRelative(OFFSET_DELAYED_JUMP);
}

void CMA_MIPSIV::JAL()
{
	// The return address skips the delay slot: a JAL at 0x1000 links 0x1008.
	m_codeGen->PushConstant(m_address + 8);
	m_codeGen->PullRelative(Gpr(31));
	J();
}

void CMA_MIPSIV::BEQ()
{
	PushConditionRsEqualsRt();
	EmitBranch(true);
}

// Uses the same condition as BEQ and branches when it is false; BGTZ does the same with the
// condition of BLEZ.
void CMA_MIPSIV::BNE()
{
	PushConditionRsEqualsRt();
	EmitBranch(false);
}

void CMA_MIPSIV::BLEZ()
{
	PushConditionRsLessOrEqualZero();
	EmitBranch(true);
}

void CMA_MIPSIV::BGTZ()
{
	PushConditionRsLessOrEqualZero();
	EmitBranch(false);
}

void CMA_MIPSIV::ADDI()
{
	m_codeGen->PushRelative(Gpr(m_rs));
	// The cast through int16_t sign-extends the immediate: 0xFFFF is added as 0xFFFFFFFF, which
	// subtracts 1.
	m_codeGen->PushConstant(static_cast<uint32_t>(static_cast<int16_t>(m_immediate)));
	m_codeGen->Add();
	m_codeGen->SignExt();
	m_codeGen->PullRelative(Gpr(m_rt, 1));
	m_codeGen->PullRelative(Gpr(m_rt, 0));
}

void CMA_MIPSIV::ADDIU()
{
	// Writing register 0 has no effect for the guest, so this encoding is free to serve as a trap.
	// The 64-bit set must not take this path.
	if(m_rs == 0 && m_rt == 0 && m_regSize == MIPS_REGSIZE_32)
	{
		// The IOP's module-call trap, served by its kernel.
		m_codeGen->PushConstant(m_address);
		// EPC receives the address of the trapping instruction itself, from which the code that
		// serves it can find its place.
		m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::COP0(COP0_EPC));
		m_codeGen->PushConstant(1);
		m_codeGen->PullRelative(OFFSET_HAS_EXCEPTION);
		return;
	}
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushConstant(static_cast<uint32_t>(static_cast<int16_t>(m_immediate)));
	m_codeGen->Add();
	StoreExtended(m_rt);
}

void CMA_MIPSIV::SetOnLess(unsigned int rd, bool isSigned, bool immediate)
{
	auto condition = isSigned ? CCodeGen::CONDITION_LESS : CCodeGen::CONDITION_BELOW;
	// Sign-extended for the unsigned comparison too: SLTIU with immediate 0xFFFF compares against
	// 0xFFFFFFFF, or against all 64 bits set with wide registers.
	uint32_t extended = static_cast<uint32_t>(static_cast<int16_t>(m_immediate));
	if(m_regSize == MIPS_REGSIZE_64)
	{
		PushGprPair(m_rs);
		if(immediate)
		{
			m_codeGen->PushConstant(extended);
			// The arithmetic shift repeats the sign in all 32 bits, 0xFFFFFFFF for a negative
			// immediate and 0 otherwise, and so forms the high word.
			m_codeGen->PushConstant(static_cast<uint32_t>(static_cast<int32_t>(extended) >> 31));
		}
		else
		{
			PushGprPair(m_rt);
		}
		m_codeGen->Cmp64(condition);
		m_codeGen->PullRelative(Gpr(rd));
		// The comparison leaves a single word, so the destination's high word has to be cleared
		// separately; otherwise old bits would remain in it.
		StoreHighZero(rd);
	}
	else
	{
		m_codeGen->PushRelative(Gpr(m_rs));
		if(immediate)
		{
			m_codeGen->PushConstant(extended);
		}
		else
		{
			m_codeGen->PushRelative(Gpr(m_rt));
		}
		m_codeGen->Cmp(condition);
		m_codeGen->PullRelative(Gpr(rd));
	}
}

void CMA_MIPSIV::SLTI()
{
	SetOnLess(m_rt, true, true);
}

void CMA_MIPSIV::SLTIU()
{
	SetOnLess(m_rt, false, true);
}

void CMA_MIPSIV::ANDI()
{
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushConstant(m_immediate);
	m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	m_codeGen->PullRelative(Gpr(m_rt));
	// The immediate is zero-extended, so the high word of the result is 0 whatever rs holds.
	StoreHighZero(m_rt);
}

void CMA_MIPSIV::ORI()
{
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushConstant(m_immediate);
	m_codeGen->CommutativeOp(CCodeGen::OrOperation);
	m_codeGen->PullRelative(Gpr(m_rt));
	// A zero-extended immediate cannot change the high word in an OR, so copying it is enough.
	// With rs equal to rt it is already in place.
	if(m_rs != m_rt)
	{
		m_codeGen->PushRelative(Gpr(m_rs, 1));
		m_codeGen->PullRelative(Gpr(m_rt, 1));
	}
}

void CMA_MIPSIV::XORI()
{
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushConstant(m_immediate);
	m_codeGen->CommutativeOp(CCodeGen::XorOperation);
	m_codeGen->PullRelative(Gpr(m_rt));
	// As in ORI, an exclusive or with zero bits leaves the high word as it was.
	if(m_rs != m_rt)
	{
		m_codeGen->PushRelative(Gpr(m_rs, 1));
		m_codeGen->PullRelative(Gpr(m_rt, 1));
	}
}

void CMA_MIPSIV::LUI()
{
	m_codeGen->PushConstant(static_cast<uint32_t>(m_immediate) << 16);
	m_codeGen->PullRelative(Gpr(m_rt));
	if(m_regSize == MIPS_REGSIZE_64)
	{
		// The immediate's bit 15 becomes bit 31 of the result and so its sign: 0x8000 gives the
		// low word 0x80000000 and the high word 0xFFFFFFFF, 0x1234 gives 0x12340000 and 0.
		m_codeGen->PushConstant((m_immediate & 0x8000) ? 0xFFFFFFFF : 0);
		m_codeGen->PullRelative(Gpr(m_rt, 1));
	}
}

void CMA_MIPSIV::COP0()
{
	CompileCoprocessor(0);
}

void CMA_MIPSIV::COP1()
{
	CompileCoprocessor(1);
}

void CMA_MIPSIV::COP2()
{
	CompileCoprocessor(2);
}

// The likely branches share the conditions of the plain ones and differ only in the emitter: in
// MIPS, a likely branch that is not taken skips its delay slot.
void CMA_MIPSIV::BEQL()
{
	PushConditionRsEqualsRt();
	EmitBranchLikely(true);
}

void CMA_MIPSIV::BNEL()
{
	PushConditionRsEqualsRt();
	EmitBranchLikely(false);
}

void CMA_MIPSIV::BLEZL()
{
	PushConditionRsLessOrEqualZero();
	EmitBranchLikely(true);
}

void CMA_MIPSIV::BGTZL()
{
	PushConditionRsLessOrEqualZero();
	EmitBranchLikely(false);
}

void CMA_MIPSIV::DADDIU()
{
	uint32_t extended = static_cast<uint32_t>(static_cast<int16_t>(m_immediate));
	PushGprPair(m_rs);
	m_codeGen->PushConstant(extended);
	// Widens the immediate to a pair: 0xFFFF becomes 0xFFFFFFFF in both words, the 64-bit value
	// -1.
	m_codeGen->PushConstant(static_cast<uint32_t>(static_cast<int32_t>(extended) >> 31));
	m_codeGen->Add64();
	PullGprPair(m_rt);
}

void CMA_MIPSIV::LDL()
{
	EmitUnaligned(HostFunction(&MemoryAccess_LDL));
}

void CMA_MIPSIV::LDR()
{
	EmitUnaligned(HostFunction(&MemoryAccess_LDR));
}

void CMA_MIPSIV::LB()
{
	EmitLoad(HostFunction(&MemoryAccess_GetByte), 1, &CCodeGen::SignExt8);
}

void CMA_MIPSIV::LH()
{
	EmitLoad(HostFunction(&MemoryAccess_GetHalf), 2, &CCodeGen::SignExt16);
}

void CMA_MIPSIV::LWL()
{
	EmitUnaligned(HostFunction(&MemoryAccess_LWL));
}

// No extension is passed because the value already has 32 bits; StoreExtended supplies the second
// word.
void CMA_MIPSIV::LW()
{
	EmitLoad(HostFunction(&MemoryAccess_GetWord), 4, nullptr);
}

void CMA_MIPSIV::LBU()
{
	EmitLoad(HostFunction(&MemoryAccess_GetByte), 1, nullptr);
}

void CMA_MIPSIV::LHU()
{
	EmitLoad(HostFunction(&MemoryAccess_GetHalf), 2, nullptr);
}

void CMA_MIPSIV::LWR()
{
	EmitUnaligned(HostFunction(&MemoryAccess_LWR));
}

// Cannot go through EmitLoad, whose StoreExtended would copy the sign: 0x80000000 must leave 0 in
// the second word, not 0xFFFFFFFF.
void CMA_MIPSIV::LWU()
{
	EmitEffectiveAddress();
	PushAddressCopy(0);
	EmitRead(HostFunction(&MemoryAccess_GetWord), 4);
	m_codeGen->PullRelative(Gpr(m_rt));
	StoreHighZero(m_rt);
	DropAddress();
}

void CMA_MIPSIV::SB()
{
	EmitStore(HostFunction(&MemoryAccess_SetByte), 1);
}

void CMA_MIPSIV::SH()
{
	EmitStore(HostFunction(&MemoryAccess_SetHalf), 2);
}

void CMA_MIPSIV::SWL()
{
	EmitUnaligned(HostFunction(&MemoryAccess_SWL));
}

void CMA_MIPSIV::SW()
{
	EmitStore(HostFunction(&MemoryAccess_SetWord), 4);
}

void CMA_MIPSIV::SDL()
{
	EmitUnaligned(HostFunction(&MemoryAccess_SDL));
}

void CMA_MIPSIV::SDR()
{
	EmitUnaligned(HostFunction(&MemoryAccess_SDR));
}

void CMA_MIPSIV::SWR()
{
	EmitUnaligned(HostFunction(&MemoryAccess_SWR));
}

// Accepted without emitting code; left out of the table, the opcode would end in Illegal.
void CMA_MIPSIV::CACHE() {}

// The coprocessor's own memory instructions go to it whole, as its register file is not handled
// here.
void CMA_MIPSIV::LWC1()
{
	CompileCoprocessor(1);
}

void CMA_MIPSIV::LDC2()
{
	CompileCoprocessor(2);
}

// Loads two words, the low one from the address and the high one from 4 bytes above it. The
// address is computed once and kept: when rt is also the base register, the first word overwrites
// the base before the second is read.
void CMA_MIPSIV::LD()
{
	EmitEffectiveAddress();
	for(unsigned int word = 0; word < 2; word++)
	{
		PushAddressCopy(0);
		if(word != 0)
		{
			m_codeGen->PushConstant(4);
			m_codeGen->Add();
		}
		EmitRead(HostFunction(&MemoryAccess_GetWord), 4);
		m_codeGen->PullRelative(Gpr(m_rt, word));
	}
	DropAddress();
}

void CMA_MIPSIV::SWC1()
{
	CompileCoprocessor(1);
}

void CMA_MIPSIV::SDC2()
{
	CompileCoprocessor(2);
}

// Stores the low word at the address and the high one 4 bytes above. The value is pushed before
// the address copy, hence depth 1, and the 4 is added to the copy alone.
void CMA_MIPSIV::SD()
{
	EmitEffectiveAddress();
	for(unsigned int word = 0; word < 2; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rt, word));
		PushAddressCopy(1);
		if(word != 0)
		{
			m_codeGen->PushConstant(4);
			m_codeGen->Add();
		}
		EmitWrite(HostFunction(&MemoryAccess_SetWord), 4);
	}
	DropAddress();
}

// SPECIAL table

void CMA_MIPSIV::SLL()
{
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->ShlConst(m_sa);
	StoreExtended(m_rd);
}

// The shift works on the low word only and its result is then sign-extended: 0x80000000 shifted by
// 0 gives a second word of 0xFFFFFFFF, shifted by 1 it gives 0.
void CMA_MIPSIV::SRL()
{
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->SrlConst(m_sa);
	StoreExtended(m_rd);
}

void CMA_MIPSIV::SRA()
{
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->SraConst(m_sa);
	StoreExtended(m_rd);
}

// The value goes below and the count on top. The count is passed as the whole low word of rs, with
// no masking here.
void CMA_MIPSIV::ShiftVariable(void (CCodeGen::*shift)())
{
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->PushRelative(Gpr(m_rs));
	CallOperation(shift);
	StoreExtended(m_rd);
}

void CMA_MIPSIV::SLLV()
{
	ShiftVariable(&CCodeGen::Shl);
}

void CMA_MIPSIV::SRLV()
{
	ShiftVariable(&CCodeGen::Srl);
}

void CMA_MIPSIV::SRAV()
{
	ShiftVariable(&CCodeGen::Sra);
}

void CMA_MIPSIV::JR()
{
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PullRelative(OFFSET_DELAYED_JUMP);
}

void CMA_MIPSIV::JALR()
{
	// The target is read before the link is written, since rd may be the same register as rs and
	// would then lose it.
	JR();
	m_codeGen->PushConstant(m_address + 8);
	m_codeGen->PullRelative(Gpr(m_rd));
}

// The condition is that rt is zero; sense tells whether the move happens when it holds (MOVZ) or
// when it fails (MOVN). If the move does not happen, rd keeps its old value.
void CMA_MIPSIV::MoveConditional(bool sense)
{
	PushConditionRtIsZero();
	m_codeGen->BeginIf(sense);
	m_codeGen->PushRelative(Gpr(m_rs, 0));
	m_codeGen->PullRelative(Gpr(m_rd, 0));
	if(m_regSize == MIPS_REGSIZE_64)
	{
		m_codeGen->PushRelative(Gpr(m_rs, 1));
		m_codeGen->PullRelative(Gpr(m_rd, 1));
	}
	m_codeGen->EndIf();
}

void CMA_MIPSIV::MOVZ()
{
	MoveConditional(true);
}

void CMA_MIPSIV::MOVN()
{
	MoveConditional(false);
}

void CMA_MIPSIV::SYSCALL()
{
	// As for the module-call trap, EPC gets the address of this instruction and not of the next
	// one. Setting the flag is the last step.
	m_codeGen->PushConstant(m_address);
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::COP0(COP0_EPC));
	m_codeGen->PushConstant(1);
	m_codeGen->PullRelative(OFFSET_HAS_EXCEPTION);
}

void CMA_MIPSIV::BREAK() {}

void CMA_MIPSIV::SYNC() {}

// Relies on the second word lying 4 bytes after the first, in general registers as well as in HI
// and LO. Each word is stored before the next is read, so the two pairs must not partly overlap.
void CMA_MIPSIV::CopyPair(uint32_t source, uint32_t destination)
{
	m_codeGen->PushRelative(source);
	m_codeGen->PullRelative(destination);
	m_codeGen->PushRelative(source + 4);
	m_codeGen->PullRelative(destination + 4);
}

void CMA_MIPSIV::MFHI()
{
	CopyPair(offsetof(MIPSCPUSTATE, hi), Gpr(m_rd));
}

void CMA_MIPSIV::MTHI()
{
	CopyPair(Gpr(m_rs), offsetof(MIPSCPUSTATE, hi));
}

void CMA_MIPSIV::MFLO()
{
	CopyPair(offsetof(MIPSCPUSTATE, lo), Gpr(m_rd));
}

void CMA_MIPSIV::MTLO()
{
	CopyPair(Gpr(m_rs), offsetof(MIPSCPUSTATE, lo));
}

// The value is a pair but the count a single word, pushed last; the high word of rs plays no part.
void CMA_MIPSIV::DSLLV()
{
	PushGprPair(m_rt);
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->Shl64();
	PullGprPair(m_rd);
}

void CMA_MIPSIV::DSRLV()
{
	PushGprPair(m_rt);
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->Srl64();
	PullGprPair(m_rd);
}

void CMA_MIPSIV::MULT()
{
	Template_Mult(0, &CCodeGen::MultSigned);
}

void CMA_MIPSIV::MULTU()
{
	Template_Mult(0, &CCodeGen::MultUnsigned);
}

void CMA_MIPSIV::DIV()
{
	Template_Div(0, &CCodeGen::DivSigned);
}

void CMA_MIPSIV::DIVU()
{
	Template_Div(0, &CCodeGen::DivUnsigned);
}

void CMA_MIPSIV::ADD()
{
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->Add();
	StoreExtended(m_rd);
}

// Shares the code of ADD, as SUBU does that of SUB: no overflow test is emitted for either form.
void CMA_MIPSIV::ADDU()
{
	ADD();
}

void CMA_MIPSIV::SUB()
{
	// Order matters here, unlike for ADD: rs goes below and rt on top, for rs minus rt.
	m_codeGen->PushRelative(Gpr(m_rs));
	m_codeGen->PushRelative(Gpr(m_rt));
	m_codeGen->Sub();
	StoreExtended(m_rd);
}

void CMA_MIPSIV::SUBU()
{
	SUB();
}

void CMA_MIPSIV::AND()
{
	if(m_regSize == MIPS_REGSIZE_64)
	{
		PushGprPair(m_rs);
		PushGprPair(m_rt);
		m_codeGen->And64();
		PullGprPair(m_rd);
	}
	else
	{
		m_codeGen->PushRelative(Gpr(m_rs));
		m_codeGen->PushRelative(Gpr(m_rt));
		m_codeGen->CommutativeOp(CCodeGen::AndOperation);
		m_codeGen->PullRelative(Gpr(m_rd));
	}
}

// Leaves word 0 below word 1 on the stack, the order PullGprPair expects. Both words are processed
// for either register size.
void CMA_MIPSIV::LogicalWords(const CCodeGen::OPERATION& operation, bool invert)
{
	// Both words are computed before either is stored: rd may be rs or rt.
	for(unsigned int word = 0; word < 2; word++)
	{
		m_codeGen->PushRelative(Gpr(m_rs, word));
		m_codeGen->PushRelative(Gpr(m_rt, word));
		m_codeGen->CommutativeOp(operation);
		if(invert)
		{
			// Inverts each word on its own, which turns the OR into NOR: 0 and 0 give 0xFFFFFFFF
			// in both words.
			m_codeGen->Not();
		}
	}
	PullGprPair(m_rd);
}

void CMA_MIPSIV::OR()
{
	LogicalWords(CCodeGen::OrOperation, false);
}

void CMA_MIPSIV::XOR()
{
	LogicalWords(CCodeGen::XorOperation, false);
}

void CMA_MIPSIV::NOR()
{
	LogicalWords(CCodeGen::OrOperation, true);
}

void CMA_MIPSIV::SLT()
{
	SetOnLess(m_rd, true, false);
}

void CMA_MIPSIV::SLTU()
{
	SetOnLess(m_rd, false, false);
}

void CMA_MIPSIV::DADDU()
{
	PushGprPair(m_rs);
	PushGprPair(m_rt);
	m_codeGen->Add64();
	PullGprPair(m_rd);
}

// The first pair pushed is the one subtracted from, so rs must come before rt.
void CMA_MIPSIV::DSUBU()
{
	PushGprPair(m_rs);
	PushGprPair(m_rt);
	m_codeGen->Sub64();
	PullGprPair(m_rd);
}

void CMA_MIPSIV::ShiftPairConst(void (CCodeGen::*shift)(uint8_t), uint8_t amount)
{
	PushGprPair(m_rt);
	// Called through a reference for the reason given in CallOperation, which cannot be used
	// itself because this operation takes an argument.
	CCodeGen& codeGen = *m_codeGen;
	(codeGen.*shift)(amount);
	PullGprPair(m_rd);
}

void CMA_MIPSIV::DSLL()
{
	ShiftPairConst(&CCodeGen::Shl64Const, m_sa);
}

void CMA_MIPSIV::DSRL()
{
	ShiftPairConst(&CCodeGen::Srl64Const, m_sa);
}

void CMA_MIPSIV::DSRA()
{
	ShiftPairConst(&CCodeGen::Sra64Const, m_sa);
}

// The sa field holds only 0 to 31, so the 32 forms cover shifts of 32 to 63: an sa of 4 shifts by
// 36.
void CMA_MIPSIV::DSLL32()
{
	ShiftPairConst(&CCodeGen::Shl64Const, m_sa + 32);
}

void CMA_MIPSIV::DSRL32()
{
	ShiftPairConst(&CCodeGen::Srl64Const, m_sa + 32);
}

void CMA_MIPSIV::DSRA32()
{
	ShiftPairConst(&CCodeGen::Sra64Const, m_sa + 32);
}

// REGIMM table

void CMA_MIPSIV::BLTZ()
{
	PushConditionRsSignClear();
	EmitBranch(false);
}

void CMA_MIPSIV::BGEZ()
{
	PushConditionRsSignClear();
	EmitBranch(true);
}

void CMA_MIPSIV::BLTZL()
{
	PushConditionRsSignClear();
	EmitBranchLikely(false);
}

void CMA_MIPSIV::BGEZL()
{
	PushConditionRsSignClear();
	EmitBranchLikely(true);
}
