/*
 * Emits x86 SSE code for single-precision arithmetic, comparison and conversion, driven by the
 * code generator's operand stack. Operands are either context offsets, loaded when they are
 * consumed, or XMM registers that hold a value. Arithmetic pulls its inputs, emits the instruction
 * and pushes a register; comparisons push an integer register; the pull methods store the top
 * entry into the context. One XMM register may be named by several stack entries, so code that
 * overwrites a pulled register first goes through FpPrepareDestination.
 */
#include <cstring>
#include <stdexcept>
#include "codegen/CodeGen.h"

static uint32_t FloatBits(float value)
{
	uint32_t bits = 0;
	memcpy(&bits, &value, sizeof(bits));
	return bits;
}

void CCodeGen::FpLoadRelativeInRegister(XMMREGISTER registerId, uint32_t offset)
{
	EmitMovssLoad(registerId, ContextAddress(offset));
}

// Copies all 128 bits, so the same helper serves scalar and vector values.
void CCodeGen::CopyXmmRegister(XMMREGISTER destination, XMMREGISTER source)
{
	// MOVAPS with the destination in the r/m field
	EmitSsePrefixed(0x00, source, XmmAddress(destination), 0x29);
}

// Picks a register that the next instruction may overwrite. The operand must already be pulled, or
// its own stack entry would count as a use and force a copy. When another FP or SIMD entry still
// names the register, the caller gets a new copy and the original keeps its value.
CX86Assembler::XMMREGISTER CCodeGen::FpPrepareDestination(XMMREGISTER registerId)
{
	if(!FpIsRegisterOnStack(registerId) && !SimdIsRegisterOnStack(registerId))
	{
		return registerId;
	}
	XMMREGISTER copy = AllocateXmmRegister();
	CopyXmmRegister(copy, registerId);
	return copy;
}

// Reads a signed 32-bit integer from the context and converts it with CVTSI2SS (F3 0F 2A).
// Magnitudes above 2^24 may be rounded.
void CCodeGen::FpPushWord(uint32_t offset)
{
	XMMREGISTER result = AllocateXmmRegister();
	EmitSsePrefixed(0xF3, result, ContextAddress(offset), 0x2A);
	PushOperand(OPERAND_FP_REGISTER, result);
}

// Pushes just the offset, so the consumer picks the load: FpPullSingle copies through an integer
// register, arithmetic uses an XMM register.
void CCodeGen::FpPushSingle(uint32_t offset)
{
	PushOperand(OPERAND_FP_RELATIVE, offset);
}

// Stores the top float as a signed integer rounded toward zero: 2.9 becomes 2 and -2.9 becomes -2.
// NaN and out-of-range values give 0x80000000, the result CVTTSS2SI defines for them.
void CCodeGen::FpPullWordTruncate(uint32_t offset)
{
	unsigned int registerIndex = 0;
	switch(KindAt(0))
	{
	case OPERAND_FP_RELATIVE:
		registerIndex = AllocateRegister();
		EmitCvttss2si(registerIndex, ContextAddress(PullOperand(OPERAND_FP_RELATIVE)));
		break;
	case OPERAND_FP_REGISTER:
	{
		auto source = static_cast<XMMREGISTER>(PullOperand(OPERAND_FP_REGISTER));
		registerIndex = AllocateRegister();
		EmitCvttss2si(registerIndex, XmmAddress(source));
		FreeXmmIfUnused(source);
		break;
	}
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
	EmitMovRmReg(ContextAddress(offset), registerIndex);
	FreeRegister(registerIndex);
}

void CCodeGen::FpPullSingle(uint32_t offset)
{
	switch(KindAt(0))
	{
	case OPERAND_FP_REGISTER:
	{
		auto source = static_cast<XMMREGISTER>(PullOperand(OPERAND_FP_REGISTER));
		EmitMovssStore(ContextAddress(offset), source);
		FreeXmmIfUnused(source);
		break;
	}
	case OPERAND_FP_RELATIVE:
	{
		// A plain word copy keeps NaN payloads and signalling bits intact.
		unsigned int registerIndex = AllocateRegister();
		LoadRelativeInRegister(PullOperand(OPERAND_FP_RELATIVE), registerIndex);
		EmitMovRmReg(ContextAddress(offset), registerIndex);
		FreeRegister(registerIndex);
		break;
	}
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

// SSE cannot load an immediate, so the bit pattern travels through a temporary integer register.
void CCodeGen::FpPushConstant(float value)
{
	XMMREGISTER result = AllocateXmmRegister();
	unsigned int registerIndex = AllocateRegister();
	m_Assembler.MovRegImm(Reg(registerIndex), FloatBits(value));
	EmitMovdRegToXmm(result, registerIndex);
	FreeRegister(registerIndex);
	PushOperand(OPERAND_FP_REGISTER, result);
}

// Emits "second op top" with the second entry as destination: pushing 5, then 3, and subtracting
// gives 2.
void CCodeGen::FpBinaryOp(XmmRmEmitter emitter)
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	uint32_t topValue = 0, secondValue = 0;
	if(s == OPERAND_FP_RELATIVE && (t == OPERAND_FP_RELATIVE || t == OPERAND_FP_REGISTER))
	{
		PullAny(t, topValue);
		PullAny(s, secondValue);
		XMMREGISTER result = AllocateXmmRegister();
		FpLoadRelativeInRegister(result, secondValue);
		if(t == OPERAND_FP_RELATIVE)
		{
			(m_Assembler.*emitter)(result, ContextAddress(topValue));
		}
		else
		{
			(m_Assembler.*emitter)(result, XmmAddress(static_cast<XMMREGISTER>(topValue)));
			FreeXmmIfUnused(static_cast<XMMREGISTER>(topValue));
		}
		PushOperand(OPERAND_FP_REGISTER, result);
	}
	else if(s == OPERAND_FP_REGISTER && (t == OPERAND_FP_REGISTER || t == OPERAND_FP_RELATIVE))
	{
		PullAny(t, topValue);
		PullAny(s, secondValue);
		// The top register is still allocated here, so a copy made for the destination cannot land
		// on it.
		XMMREGISTER result = FpPrepareDestination(static_cast<XMMREGISTER>(secondValue));
		if(t == OPERAND_FP_RELATIVE)
		{
			(m_Assembler.*emitter)(result, ContextAddress(topValue));
		}
		else
		{
			auto top = static_cast<XMMREGISTER>(topValue);
			(m_Assembler.*emitter)(result, XmmAddress(top));
			// Both entries may name the same register, as when a value is multiplied by itself.
			// The result then lives there and must not be freed before it is pushed.
			if(top != result)
			{
				FreeXmmIfUnused(top);
			}
		}
		PushOperand(OPERAND_FP_REGISTER, result);
	}
	else
	{
		throw std::exception();
	}
}

void CCodeGen::FpUnaryOp(const FpEmitter& emitter)
{
	switch(KindAt(0))
	{
	case OPERAND_FP_RELATIVE:
	{
		uint32_t offset = PullOperand(OPERAND_FP_RELATIVE);
		XMMREGISTER result = AllocateXmmRegister();
		emitter(result, ContextAddress(offset));
		PushOperand(OPERAND_FP_REGISTER, result);
		break;
	}
	case OPERAND_FP_REGISTER:
	{
		auto source = static_cast<XMMREGISTER>(PullOperand(OPERAND_FP_REGISTER));
		// Either the result reuses the source register, or another entry still names the source.
		// In both cases nothing has to be freed here.
		XMMREGISTER result = FpPrepareDestination(source);
		emitter(result, XmmAddress(source));
		PushOperand(OPERAND_FP_REGISTER, result);
		break;
	}
	default:
		throw std::runtime_error("Not implemented.");
	}
}

// Computes 0 - source in a scratch register, because destination and source may be the same
// register and clearing it first would lose the input.
void CCodeGen::FpNegate(XMMREGISTER destination, const CAddress& source)
{
	XMMREGISTER zero = AllocateXmmRegister();
	m_Assembler.PxorXmmRm(zero, XmmAddress(zero));
	m_Assembler.SubssXmmRm(zero, source);
	CopyXmmRegister(destination, zero);
	FreeXmmRegister(zero);
}

void CCodeGen::FpAdd()
{
	FpBinaryOp(&CX86Assembler::AddssXmmRm);
}

void CCodeGen::FpSub()
{
	FpBinaryOp(&CX86Assembler::SubssXmmRm);
}

void CCodeGen::FpMul()
{
	FpBinaryOp(&CX86Assembler::MulssXmmRm);
}

void CCodeGen::FpDiv()
{
	FpBinaryOp(&CX86Assembler::DivssXmmRm);
}

void CCodeGen::FpMax()
{
	FpBinaryOp(&CX86Assembler::MaxssXmmRm);
}

void CCodeGen::FpMin()
{
	FpBinaryOp(&CX86Assembler::MinssXmmRm);
}

void CCodeGen::FpSqrt()
{
	FpUnaryOp([this](XMMREGISTER x, const CAddress& source) { m_Assembler.SqrtssXmmRm(x, source); });
}

void CCodeGen::FpRcpl()
{
	FpUnaryOp([this](XMMREGISTER x, const CAddress& source) { m_Assembler.RcpssXmmRm(x, source); });
}

void CCodeGen::FpRsqrt()
{
	FpUnaryOp([this](XMMREGISTER x, const CAddress& source) { m_Assembler.RsqrtssXmmRm(x, source); });
}

void CCodeGen::FpNeg()
{
	FpUnaryOp([this](XMMREGISTER x, const CAddress& source) { FpNegate(x, source); });
}

void CCodeGen::FpAbs()
{
	if(KindAt(0) != OPERAND_FP_RELATIVE)
	{
		throw std::runtime_error("Not implemented.");
	}
	uint32_t offset = PullOperand(OPERAND_FP_RELATIVE);
	XMMREGISTER result = AllocateXmmRegister();
	unsigned int registerIndex = AllocateRegister();
	// Clearing bit 31 drops the sign without arithmetic: -2.0f is 0xC0000000 and becomes
	// 0x40000000.
	m_Assembler.MovRegImm(Reg(registerIndex), 0x7FFFFFFF);
	m_Assembler.AndRegRm(Reg(registerIndex), ContextAddress(offset));
	EmitMovdRegToXmm(result, registerIndex);
	FreeRegister(registerIndex);
	PushOperand(OPERAND_FP_REGISTER, result);
}

// Overwrites registerId with the compare mask, then pushes an integer that is nonzero for true and
// 0 for false. Callers pass a register whose value they can lose, and they release it afterwards.
void CCodeGen::FpCmpCommon(CONDITION condition, XMMREGISTER registerId, const CAddress& address)
{
	uint8_t predicate = 0;
	switch(condition)
	{
	case CONDITION_EQUAL:
		predicate = 0;
		break;
	case CONDITION_BELOW:
		predicate = 1;
		break;
	case CONDITION_BELOW_OR_EQUAL:
		predicate = 2;
		break;
	case CONDITION_ABOVE:
		// The basic CMPSS predicates have no greater-than, so this is not-less-or-equal, which is
		// also true when an operand is NaN.
		predicate = 6;
		break;
	default:
		throw std::exception();
	}
	m_Assembler.CmpssXmmRmImm8(registerId, address, predicate);
	// All ones (a NaN pattern) converts to 0x80000000, all zeros to 0.
	unsigned int result = AllocateRegister();
	EmitCvttss2si(result, XmmAddress(registerId));
	PushRegister(result);
}

// The top entry is the left operand, the reverse of FpBinaryOp: with 5 pushed, then 3,
// CONDITION_BELOW tests 3 < 5 and is true.
void CCodeGen::FpCmp(CONDITION condition)
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	uint32_t topValue = 0, secondValue = 0;
	if(s == OPERAND_FP_RELATIVE && t == OPERAND_FP_RELATIVE)
	{
		PullAny(t, topValue);
		PullAny(s, secondValue);
		XMMREGISTER left = AllocateXmmRegister();
		FpLoadRelativeInRegister(left, topValue);
		FpCmpCommon(condition, left, ContextAddress(secondValue));
		FreeXmmRegister(left);
	}
	else if(s == OPERAND_CONSTANT && t == OPERAND_FP_REGISTER)
	{
		PullAny(t, topValue);
		PullAny(s, secondValue);
		// The right side is built with PXOR, which can only produce zero, so another constant is
		// refused.
		if(secondValue != 0)
		{
			throw std::runtime_error("Not zero constant.");
		}
		auto top = static_cast<XMMREGISTER>(topValue);
		XMMREGISTER zero = AllocateXmmRegister();
		m_Assembler.PxorXmmRm(zero, XmmAddress(zero));
		// CMPSS overwrites its destination: keep a value that is still named.
		XMMREGISTER left = FpPrepareDestination(top);
		FpCmpCommon(condition, left, XmmAddress(zero));
		FreeXmmRegister(zero);
		if(left != top)
		{
			FreeXmmRegister(left);
		}
		FreeXmmIfUnused(top);
	}
	else if(s == OPERAND_FP_REGISTER && t == OPERAND_FP_RELATIVE)
	{
		PullAny(t, topValue);
		PullAny(s, secondValue);
		auto second = static_cast<XMMREGISTER>(secondValue);
		XMMREGISTER left = AllocateXmmRegister();
		FpLoadRelativeInRegister(left, topValue);
		FpCmpCommon(condition, left, XmmAddress(second));
		FreeXmmRegister(left);
		FreeXmmIfUnused(second);
	}
	else
	{
		throw std::runtime_error("Not implemented.");
	}
}
