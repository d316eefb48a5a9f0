/*
 * Emits SSE code for operations on 128-bit vectors held as four words, eight halfwords or sixteen
 * bytes. Operands come from the operand stack as context offsets or XMM registers, and results go
 * back as registers until a pull method stores them. Most operations are one instruction,
 * generated by macros that hand an assembler method to a shared driver; the rest build masks, pack
 * lanes or work through the machine stack. As in the scalar code, a register still named by
 * another stack entry is copied before it is overwritten. Vectors read with MOVAPS or as packed
 * memory operands must be 16-byte aligned.
 */
#include <cstring>
#include <stdexcept>
#include "codegen/CodeGen.h"

// Gives the raw bits that an integer MOV can load as an immediate, for example 0x40000000 for
// 2.0f.
static uint32_t FloatBits(float value)
{
	uint32_t bits = 0;
	memcpy(&bits, &value, sizeof(bits));
	return bits;
}

// The scalar helper can be shared because it looks for the register among both FP and SIMD entries
// and copies its full width.
CX86Assembler::XMMREGISTER CCodeGen::SimdPrepareDestination(XMMREGISTER registerId)
{
	return FpPrepareDestination(registerId);
}

void CCodeGen::SimdLoadRelativeInRegister(XMMREGISTER registerId, uint32_t offset)
{
	EmitMovapsLoad(registerId, ContextAddress(offset));
}

void CCodeGen::SimdPushRelative(uint32_t offset)
{
	PushOperand(OPERAND_SIMD_RELATIVE, offset);
}

// Spreads one context word over the vector: MOVSS fills lane 0, then SHUFPS with selector 0x00
// copies lane 0 to all four lanes.
void CCodeGen::SimdPushRelativeExpand(uint32_t offset)
{
	XMMREGISTER result = AllocateXmmRegister();
	EmitMovssLoad(result, ContextAddress(offset));
	EmitShufps(result, result, 0x00);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// Fails while code is being generated, not when the emitted code runs.
void CCodeGen::SimdUnimplemented()
{
	throw std::exception();
}

// The store is MOVDQU, so the target offset may be unaligned. A relative source is read with
// MOVAPS and does need alignment.
void CCodeGen::SimdPullRelative(uint32_t offset)
{
	switch(KindAt(0))
	{
	case OPERAND_SIMD_REGISTER:
	{
		auto source = static_cast<XMMREGISTER>(PullOperand(OPERAND_SIMD_REGISTER));
		m_Assembler.MovdquRmXmm(ContextAddress(offset), source);
		FreeXmmIfUnused(source);
		break;
	}
	case OPERAND_SIMD_RELATIVE:
	{
		uint32_t source = PullOperand(OPERAND_SIMD_RELATIVE);
		XMMREGISTER value = AllocateXmmRegister();
		SimdLoadRelativeInRegister(value, source);
		m_Assembler.MovdquRmXmm(ContextAddress(offset), value);
		FreeXmmRegister(value);
		break;
	}
	default:
		throw std::exception();
	}
}

// Stores the lanes of the top register at separate offsets, where -1 skips a lane. If no lane is
// skipped, the offsets must be consecutive words, such as 0x20, 0x24, 0x28 and 0x2C, and one
// 128-bit store covers them.
void CCodeGen::SimdPullRelativeLanes(int32_t offset0, int32_t offset1, int32_t offset2, int32_t offset3)
{
	if(KindAt(0) != OPERAND_SIMD_REGISTER)
	{
		throw std::exception();
	}
	const int32_t offsets[4] = {offset0, offset1, offset2, offset3};
	// Each selector brings its lane to position 0 and leaves the higher lanes in place: 0xE5
	// yields lanes 1, 1, 2, 3 and 0xEA applied after it yields 2, 2, 2, 3.
	static const uint8_t laneToLowShuffles[4] = {0x00, 0xE5, 0xEA, 0xFF};
	bool partial = false;
	for(auto offset : offsets)
	{
		partial |= (offset == -1);
	}
	bool consecutive = (offset1 == offset0 + 4) && (offset2 == offset1 + 4) && (offset3 == offset2 + 4);
	if(!partial && !consecutive)
	{
		throw std::exception();
	}
	auto value = static_cast<XMMREGISTER>(PullOperand(OPERAND_SIMD_REGISTER));
	if(partial)
	{
		// The shuffles rotate the register: work on a copy when it is still named.
		bool rotates = false;
		for(unsigned int lane = 1; lane < 4; lane++)
		{
			rotates |= (offsets[lane] != -1);
		}
		// Storing lane 0 alone needs no shuffle, so the pulled register is left unchanged and no
		// copy is required.
		XMMREGISTER work = rotates ? FpPrepareDestination(value) : value;
		// Lanes must be visited in ascending order, because each shuffle destroys lower lanes.
		// MOVSS writes just position 0, so lane 0 is stored before anything overwrites it.
		for(unsigned int lane = 0; lane < 4; lane++)
		{
			if(offsets[lane] == -1)
			{
				continue;
			}
			if(lane != 0)
			{
				EmitShufps(work, work, laneToLowShuffles[lane]);
			}
			EmitMovssStore(ContextAddress(static_cast<uint32_t>(offsets[lane])), work);
		}
		if(work != value)
		{
			FreeXmmRegister(work);
		}
	}
	else
	{
		// MOVAPS faults on an unaligned address, so an offset such as 0x24 is rejected during
		// generation.
		if((offset0 & 0xF) != 0)
		{
			throw std::runtime_error("Misaligned 128-bit context store.");
		}
		m_Assembler.MovapsRmXmm(ContextAddress(static_cast<uint32_t>(offset0)), value);
	}
	FreeXmmIfUnused(value);
}

void CCodeGen::SimdPushConstantExpand(float value)
{
	XMMREGISTER result = AllocateXmmRegister();
	unsigned int registerIndex = AllocateRegister();
	m_Assembler.MovRegImm(Reg(registerIndex), FloatBits(value));
	// MOVD fills lane 0 and the shuffle repeats it in the other three.
	EmitMovdRegToXmm(result, registerIndex);
	EmitShufps(result, result, 0x00);
	FreeRegister(registerIndex);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// Drivers

void CCodeGen::SimdBinaryOp(XmmRmEmitter emitter)
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	uint32_t topValue = 0, secondValue = 0;
	bool tSupported = (t == OPERAND_SIMD_RELATIVE || t == OPERAND_SIMD_REGISTER);
	// Kinds are checked before anything is pulled, so an unsupported pair leaves both entries on
	// the stack.
	if(!tSupported || (s != OPERAND_SIMD_RELATIVE && s != OPERAND_SIMD_REGISTER))
	{
		throw std::exception();
	}
	PullAny(t, topValue);
	PullAny(s, secondValue);
	XMMREGISTER result;
	if(s == OPERAND_SIMD_RELATIVE)
	{
		result = AllocateXmmRegister();
		SimdLoadRelativeInRegister(result, secondValue);
	}
	else
	{
		// The second entry becomes the destination, which keeps the order right for subtraction,
		// division and greater-than.
		result = SimdPrepareDestination(static_cast<XMMREGISTER>(secondValue));
	}
	if(t == OPERAND_SIMD_RELATIVE)
	{
		(m_Assembler.*emitter)(result, ContextAddress(topValue));
	}
	else
	{
		auto top = static_cast<XMMREGISTER>(topValue);
		(m_Assembler.*emitter)(result, XmmAddress(top));
		// If both entries named one register and no other entry does, it now holds the result and
		// has to stay allocated.
		if(top != result)
		{
			FreeXmmIfUnused(top);
		}
	}
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// The top entry is pulled first, so "second" receives the top and "first" the entry below it. Both
// must be context offsets.
void CCodeGen::SimdPullTwoRelative(uint32_t& first, uint32_t& second)
{
	if(KindAt(0) != OPERAND_SIMD_RELATIVE || KindAt(1) != OPERAND_SIMD_RELATIVE)
	{
		throw std::exception();
	}
	second = PullOperand(OPERAND_SIMD_RELATIVE);
	first = PullOperand(OPERAND_SIMD_RELATIVE);
}

// Uses the top entry as destination, the opposite of SimdBinaryOp. For PUNPCKLDQ this makes the
// result t0, s0, t1, s1, with the top operand in the lower position of each pair.
void CCodeGen::SimdOrderedBinaryOp(XmmRmEmitter emitter)
{
	uint32_t s = 0, t = 0;
	SimdPullTwoRelative(s, t);
	XMMREGISTER result = AllocateXmmRegister();
	SimdLoadRelativeInRegister(result, t);
	(m_Assembler.*emitter)(result, ContextAddress(s));
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// These instructions write a destination separate from their source, so a context operand can be
// used directly without loading it first.
void CCodeGen::SimdUnaryOp(XmmRmEmitter emitter)
{
	switch(KindAt(0))
	{
	case OPERAND_SIMD_RELATIVE:
	{
		uint32_t offset = PullOperand(OPERAND_SIMD_RELATIVE);
		XMMREGISTER result = AllocateXmmRegister();
		(m_Assembler.*emitter)(result, ContextAddress(offset));
		PushOperand(OPERAND_SIMD_REGISTER, result);
		break;
	}
	case OPERAND_SIMD_REGISTER:
	{
		auto source = static_cast<XMMREGISTER>(PullOperand(OPERAND_SIMD_REGISTER));
		XMMREGISTER result = SimdPrepareDestination(source);
		(m_Assembler.*emitter)(result, XmmAddress(source));
		PushOperand(OPERAND_SIMD_REGISTER, result);
		break;
	}
	default:
		throw std::exception();
	}
}

// Immediate shifts work in place on a register, so a context operand is loaded first and a shared
// register is copied. The amount is fixed when the code is generated.
void CCodeGen::SimdShiftOp(XmmImmEmitter emitter, uint8_t amount)
{
	XMMREGISTER result;
	switch(KindAt(0))
	{
	case OPERAND_SIMD_RELATIVE:
		result = AllocateXmmRegister();
		SimdLoadRelativeInRegister(result, PullOperand(OPERAND_SIMD_RELATIVE));
		break;
	case OPERAND_SIMD_REGISTER:
		result = SimdPrepareDestination(static_cast<XMMREGISTER>(PullOperand(OPERAND_SIMD_REGISTER)));
		break;
	default:
		throw std::exception();
	}
	(m_Assembler.*emitter)(result, amount);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// Pulls the top entry for operations that modify it in place. Context operands are refused, and
// the returned register may be a copy.
CX86Assembler::XMMREGISTER CCodeGen::SimdPullRegisterForWrite()
{
	if(KindAt(0) != OPERAND_SIMD_REGISTER)
	{
		throw std::exception();
	}
	return SimdPrepareDestination(static_cast<XMMREGISTER>(PullOperand(OPERAND_SIMD_REGISTER)));
}

// Table operations

#define SIMD_BINARY(name, emitter)                                                                                     \
	void CCodeGen::name()                                                                                              \
	{                                                                                                                  \
		SimdBinaryOp(&CX86Assembler::emitter);                                                                         \
	}
// For instructions where the top operand has to be the destination, such as the interleaving
// unpacks.
#define SIMD_ORDERED(name, emitter)                                                                                    \
	void CCodeGen::name()                                                                                              \
	{                                                                                                                  \
		SimdOrderedBinaryOp(&CX86Assembler::emitter);                                                                  \
	}
#define SIMD_UNARY(name, emitter)                                                                                      \
	void CCodeGen::name()                                                                                              \
	{                                                                                                                  \
		SimdUnaryOp(&CX86Assembler::emitter);                                                                          \
	}
// Unlike the other three macros, this one defines methods that take a parameter, the shift count
// applied to each lane.
#define SIMD_SHIFT(name, emitter)                                                                                      \
	void CCodeGen::name(uint8_t amount)                                                                                \
	{                                                                                                                  \
		SimdShiftOp(&CX86Assembler::emitter, amount);                                                                  \
	}

// MAXPS and MINPS return their source operand when either input is NaN, so with SimdBinaryOp the
// top entry is the result in that case.
SIMD_BINARY(SimdAdd16, PaddwXmmRm)
SIMD_BINARY(SimdAddFloat, AddpsXmmRm)
SIMD_BINARY(SimdAnd, PandXmmRm)
SIMD_BINARY(SimdCmpEq32, PcmpeqdXmmRm)
SIMD_BINARY(SimdCmpGt16, PcmpgtwXmmRm)
SIMD_BINARY(SimdDivFloat, DivpsXmmRm)
SIMD_BINARY(SimdMax16, PmaxswXmmRm)
SIMD_BINARY(SimdMaxFloat, MaxpsXmmRm)
SIMD_BINARY(SimdMin16, PminswXmmRm)
SIMD_BINARY(SimdMinFloat, MinpsXmmRm)
SIMD_BINARY(SimdMulFloat, MulpsXmmRm)
SIMD_BINARY(SimdOr, PorXmmRm)
SIMD_BINARY(SimdSub8, PsubbXmmRm)
SIMD_BINARY(SimdSub32, PsubdXmmRm)
SIMD_BINARY(SimdSubFloat, SubpsXmmRm)
SIMD_BINARY(SimdXor, PxorXmmRm)
SIMD_ORDERED(SimdUnpackLower8, PunpcklbwXmmRm)
SIMD_ORDERED(SimdUnpackLower16, PunpcklwdXmmRm)
SIMD_ORDERED(SimdUnpackLower32, PunpckldqXmmRm)
SIMD_ORDERED(SimdUnpackUpper8, PunpckhbwXmmRm)
SIMD_ORDERED(SimdUnpackUpper32, PunpckhdqXmmRm)
SIMD_UNARY(SimdWordToFloat, Cvtdq2psXmmRm)
SIMD_UNARY(SimdFloatToWordTruncate, Cvttps2dqXmmRm)
SIMD_SHIFT(SimdShl16, PsllwXmmImm8)
SIMD_SHIFT(SimdSra16, PsrawXmmImm8)
SIMD_SHIFT(SimdSra32, PsradXmmImm8)
SIMD_SHIFT(SimdSrl16, PsrlwXmmImm8)

#undef SIMD_BINARY
#undef SIMD_ORDERED
#undef SIMD_UNARY
#undef SIMD_SHIFT

// Own-code operations

void CCodeGen::SimdAbsFloat()
{
	if(KindAt(0) != OPERAND_SIMD_RELATIVE)
	{
		throw std::exception();
	}
	uint32_t offset = PullOperand(OPERAND_SIMD_RELATIVE);
	XMMREGISTER mask = AllocateXmmRegister();
	XMMREGISTER result = AllocateXmmRegister();
	SimdLoadRelativeInRegister(result, offset);
	// Comparing a register with itself as integers gives all ones whatever it held. Shifting each
	// lane right by one leaves 0x7FFFFFFF, which clears the sign bits in the AND.
	m_Assembler.PcmpeqdXmmRm(mask, XmmAddress(mask));
	m_Assembler.PsrldXmmImm8(mask, 1);
	m_Assembler.PandXmmRm(result, XmmAddress(mask));
	FreeXmmRegister(mask);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

void CCodeGen::SimdNot()
{
	XMMREGISTER result = SimdPullRegisterForWrite();
	XMMREGISTER mask = AllocateXmmRegister();
	// XOR with all ones inverts every bit. The mask needs no constant in memory and no earlier
	// value.
	m_Assembler.PcmpeqdXmmRm(mask, XmmAddress(mask));
	m_Assembler.PxorXmmRm(result, XmmAddress(mask));
	FreeXmmRegister(mask);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

void CCodeGen::SimdKeepSign32()
{
	XMMREGISTER result = SimdPullRegisterForWrite();
	XMMREGISTER mask = AllocateXmmRegister();
	m_Assembler.PcmpeqdXmmRm(mask, XmmAddress(mask));
	// All ones shifted left by 31 leaves 0x80000000 in each lane, so the AND keeps bit 31 alone:
	// 0xC0000000 becomes 0x80000000 and 0x40000000 becomes 0.
	m_Assembler.PslldXmmImm8(mask, 31);
	m_Assembler.PandXmmRm(result, XmmAddress(mask));
	FreeXmmRegister(mask);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

void CCodeGen::SimdIsZero32()
{
	XMMREGISTER result = SimdPullRegisterForWrite();
	XMMREGISTER zero = AllocateXmmRegister();
	// PANDN of a register with itself computes ~x & x, which is zero for any contents.
	EmitSsePrefixed(0x66, zero, XmmAddress(zero), 0xDF);
	// A lane equal to zero becomes 0xFFFFFFFF and any other lane becomes 0.
	m_Assembler.PcmpeqdXmmRm(result, XmmAddress(zero));
	FreeXmmRegister(zero);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

void CCodeGen::SimdPack16To8()
{
	uint32_t s = 0, t = 0;
	SimdPullTwoRelative(s, t);
	XMMREGISTER low = AllocateXmmRegister();
	XMMREGISTER high = AllocateXmmRegister();
	XMMREGISTER mask = AllocateXmmRegister();
	// The top operand supplies the lower eight result bytes and the entry below it the upper
	// eight.
	SimdLoadRelativeInRegister(low, t);
	SimdLoadRelativeInRegister(high, s);
	m_Assembler.PcmpeqdXmmRm(mask, XmmAddress(mask));
	// Leaves 0x00FF in each halfword. PACKUSWB saturates, so without the mask 0x1234 would pack to
	// 0xFF; masked to 0x0034 it packs to 0x34, a plain truncation.
	m_Assembler.PsrlwXmmImm8(mask, 8);
	m_Assembler.PandXmmRm(low, XmmAddress(mask));
	m_Assembler.PandXmmRm(high, XmmAddress(mask));
	// PACKUSWB low, high. Its inputs are now between 0 and 255, so saturation cannot change them.
	EmitSsePrefixed(0x66, low, XmmAddress(high), 0x67);
	FreeXmmRegister(high);
	FreeXmmRegister(mask);
	PushOperand(OPERAND_SIMD_REGISTER, low);
}

void CCodeGen::SimdPack32To16()
{
	uint32_t s = 0, t = 0;
	SimdPullTwoRelative(s, t);
	XMMREGISTER low = AllocateXmmRegister();
	XMMREGISTER high = AllocateXmmRegister();
	SimdLoadRelativeInRegister(low, t);
	SimdLoadRelativeInRegister(high, s);
	// Sign-extends the low half of each word so that PACKSSDW does not saturate. 0x00018000
	// becomes 0xFFFF8000 and packs to 0x8000; unprepared it would pack to 0x7FFF.
	m_Assembler.PslldXmmImm8(low, 16);
	m_Assembler.PsradXmmImm8(low, 16);
	m_Assembler.PslldXmmImm8(high, 16);
	m_Assembler.PsradXmmImm8(high, 16);
	// PACKSSDW low, high: the top operand ends up in the lower four halfwords.
	EmitSsePrefixed(0x66, low, XmmAddress(high), 0x6B);
	FreeXmmRegister(high);
	PushOperand(OPERAND_SIMD_REGISTER, low);
}

// Collects four words pushed by the emitted code and gives their stack space back. Lane 3 must
// have been pushed first, so that lane 0 lies at ESP. MOVDQU is used because ESP may not be
// 16-byte aligned.
void CCodeGen::SimdFromMachineStack(XMMREGISTER registerId)
{
	// MOVDQU x, [ESP]; ADD ESP, 16
	EmitSsePrefixed(0xF3, registerId, CX86Assembler::MakeIndRegOffAddress(CX86Assembler::rSP, 0), 0x6F);
	m_Assembler.AddRmImm(CX86Assembler::MakeRegisterAddress(CX86Assembler::rSP), 16);
}

// Adds each lane in an integer register and clamps on carry: 0xFFFFFFF0 + 0x20 wraps to 0x10 with
// carry set, so 0xFFFFFFFF is pushed instead.
void CCodeGen::SimdAddUnsignedSaturate32()
{
	uint32_t s = 0, t = 0;
	SimdPullTwoRelative(s, t);
	unsigned int sum = AllocateRegister();
	XMMREGISTER result = AllocateXmmRegister();
	// The stack grows downward, so going from lane 3 to lane 0 leaves the lanes in ascending
	// memory order.
	for(int lane = 3; lane >= 0; lane--)
	{
		CX86Assembler::LABEL saturate = m_Assembler.CreateLabel();
		CX86Assembler::LABEL done = m_Assembler.CreateLabel();
		LoadRelativeInRegister(s + 4 * lane, sum);
		m_Assembler.AddRegRm(Reg(sum), ContextAddress(t + 4 * lane));
		m_Assembler.JbLabel(saturate);
		m_Assembler.PushReg(Reg(sum));
		m_Assembler.JmpLabel(done);
		m_Assembler.BindLabel(saturate);
		// PUSH imm32. Both paths push exactly one word, which keeps the stack layout the same
		// whichever branch is taken.
		m_Assembler.WriteByte(0x68);
		m_Assembler.WriteDWord(0xFFFFFFFF);
		m_Assembler.BindLabel(done);
	}
	// Called once after the loop, when the labels of all four lanes are bound.
	m_Assembler.ResolveLabelReferences();
	SimdFromMachineStack(result);
	FreeRegister(sum);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// Clamps signed overflow per lane: 0x7FFFFFFF + 1 gives 0x7FFFFFFF, and 0x80000000 + 0xFFFFFFFF
// gives 0x80000000.
void CCodeGen::SimdAddSaturate32()
{
	uint32_t s = 0, t = 0;
	SimdPullTwoRelative(s, t);
	unsigned int sum = AllocateRegister();
	unsigned int positiveLimit = AllocateRegister();
	unsigned int negativeLimit = AllocateRegister();
	XMMREGISTER result = AllocateXmmRegister();
	// CMOV has no immediate form, so both limits are kept in registers for the whole loop.
	m_Assembler.MovRegImm(Reg(positiveLimit), 0x7FFFFFFF);
	m_Assembler.MovRegImm(Reg(negativeLimit), 0x80000000);
	for(int lane = 3; lane >= 0; lane--)
	{
		CX86Assembler::LABEL done = m_Assembler.CreateLabel();
		LoadRelativeInRegister(s + 4 * lane, sum);
		m_Assembler.AddRegRm(Reg(sum), ContextAddress(t + 4 * lane));
		m_Assembler.JnoLabel(done);
		// Overflow: a negative wrapped sum came from two positives.
		m_Assembler.WriteByte(0x0F);
		// CMOVS takes the positive limit. The CMOVNS after it still tests the sign from the ADD,
		// because CMOV leaves the flags alone; exactly one of the two moves takes effect.
		m_Assembler.WriteOpRegRm(Reg(sum), RegAddress(positiveLimit), 0x48);
		m_Assembler.WriteByte(0x0F);
		m_Assembler.WriteOpRegRm(Reg(sum), RegAddress(negativeLimit), 0x49);
		m_Assembler.BindLabel(done);
		m_Assembler.PushReg(Reg(sum));
	}
	m_Assembler.ResolveLabelReferences();
	SimdFromMachineStack(result);
	FreeRegister(sum);
	FreeRegister(positiveLimit);
	FreeRegister(negativeLimit);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}

// Shifts the 256-bit value with s as its upper half and t as its lower half right by whole bytes,
// and keeps the low 128 bits. The stack holds the amount on top, then t, then s. An amount of 32
// skips 4 bytes: the result is bytes 4-15 of t followed by bytes 0-3 of s.
void CCodeGen::SimdSrl256()
{
	uint32_t amountKind = KindAt(0);
	if((amountKind != OPERAND_RELATIVE && amountKind != OPERAND_CONSTANT) || KindAt(1) != OPERAND_SIMD_RELATIVE ||
	   KindAt(2) != OPERAND_SIMD_RELATIVE)
	{
		throw std::exception();
	}
	const unsigned int eaxIndex = 0, ecxIndex = 1, esiIndex = 4, ediIndex = 5;
	// REP MOVSB works on fixed registers and the code below overwrites them without saving, so a
	// live value in one of them has to stop generation. The check comes before any operand is
	// pulled.
	if(IsRegisterAllocated(eaxIndex) || IsRegisterAllocated(ecxIndex) || IsRegisterAllocated(esiIndex) ||
	   IsRegisterAllocated(ediIndex))
	{
		throw std::runtime_error("Needed registers are allocated.");
	}
	uint32_t amountValue = 0;
	PullAny(amountKind, amountValue);
	uint32_t s = 0, t = 0;
	SimdPullTwoRelative(s, t);

	const CAddress esp = CX86Assembler::MakeRegisterAddress(CX86Assembler::rSP);
	// Emits LEA ESI, source; MOV ECX, 16; REP MOVSB. The copy advances EDI by 16, so successive
	// calls fill adjacent blocks. It relies on the direction flag being clear.
	auto copy16 = [this](const CAddress& source)
	{
		m_Assembler.WriteOpRegRm(CX86Assembler::rSI, source, 0x8D);
		m_Assembler.MovRegImm(CX86Assembler::rCX, 16);
		m_Assembler.WriteByte(0xF3);
		m_Assembler.WriteByte(0xA4);
	};
	// Scratch: t in bytes 0-15, s in bytes 16-31, the result at 32-47.
	m_Assembler.SubRmImm(esp, 0x30);
	// MOV EDI, ESP: the first copy starts at the bottom of the scratch area.
	m_Assembler.WriteOpRegRm(CX86Assembler::rDI, esp, 0x8B);
	copy16(ContextAddress(t));
	copy16(ContextAddress(s));
	if(amountKind == OPERAND_CONSTANT)
	{
		m_Assembler.MovRegImm(CX86Assembler::rAX, amountValue);
	}
	else
	{
		LoadRelativeInRegister(amountValue, eaxIndex);
	}
	// Limits the amount to 0-127 bits, then SHR by 3 turns it into a byte offset of 0-15; 35 gives
	// 4. The furthest read ends at byte 30, inside the 32 bytes copied above.
	m_Assembler.AndRmImm(RegAddress(eaxIndex), 0x7F);
	EmitShiftImm(5, RegAddress(eaxIndex), 3);
	// EDI has reached ESP + 32 after two copies, so this one writes the selected 16 bytes into the
	// result slot.
	copy16(CX86Assembler::MakeBaseIndexScaleAddress(CX86Assembler::rSP, CX86Assembler::rAX, 0));
	XMMREGISTER result = AllocateXmmRegister();
	// MOVDQU from ESP + 0x20, since the scratch area has no guaranteed alignment. The load must
	// come before the stack space is released.
	EmitSsePrefixed(0xF3, result, CX86Assembler::MakeIndRegOffAddress(CX86Assembler::rSP, 0x20), 0x6F);
	m_Assembler.AddRmImm(esp, 0x30);
	PushOperand(OPERAND_SIMD_REGISTER, result);
}
