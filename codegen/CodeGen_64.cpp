/*
 * Emits 32-bit x86 code for 64-bit integer operations, treating each value as a low and a high
 * word on the code generator's operand stack. Each operation pulls its words top first, high
 * before low, and pushes a result pair low first, so that the next operation finds the same
 * layout; comparisons push a single word. Several operations first look for constant or memory
 * operands that need little or no code, then fall back to loading registers and combining the
 * words. Carry, borrow and shifted-out bits link the two halves, so the order of the emitted
 * instructions matters.
 */
#include <stdexcept>
#include "codegen/CodeGen.h"

namespace
{
	// Operand depths of the two pairs: A pushed first (lo, hi), B above it.
	enum
	{
		B_HI = 0,
		B_LO = 1,
		A_HI = 2,
		A_LO = 3,
	};

	// One 32-bit operand. The kind decides how value is read: as the number itself, as an offset
	// given to ContextAddress, or as a register index.
	struct WORDOPERAND
	{
		uint32_t kind = 0;
		uint32_t value = 0;
	};

	// The two halves have independent kinds, so a pair can be mixed, for example a constant low
	// word with a high word in memory. Shortcuts that test IsBoth skip such pairs, which then take
	// the general path.
	struct PAIR
	{
		WORDOPERAND lo;
		WORDOPERAND hi;

		bool IsBoth(uint32_t kind) const
		{
			return lo.kind == kind && hi.kind == kind;
		}
		bool IsConstantZero() const
		{
			return IsBoth(CCodeGen::OPERAND_CONSTANT) && lo.value == 0 && hi.value == 0;
		}
		// Meaningful only when both words are constants. The cast comes before the shift because
		// shifting a 32-bit value by 32 is undefined. With hi = 1 and lo = 2 the result is
		// 0x100000002.
		uint64_t ConstantValue() const
		{
			return (static_cast<uint64_t>(hi.value) << 32) | lo.value;
		}
	};
}

// Expands to two arguments, so one pull fills both fields of a WORDOPERAND. Pulls must run from
// the top of the stack down: B high, B low, A high, A low.
#define PULL_WORD(word) PullAny((word).kind, (word).value)

// Emits "register = register op operand", or only sets flags for a compare. The immediate form
// serves constants, and the register form serves memory and registers. An operand kind outside
// these three throws.
void CCodeGen::ApplyOperation(uint32_t kind, uint32_t value, unsigned int registerIndex, const OPERATION& operation)
{
	switch(kind)
	{
	case OPERAND_CONSTANT:
		(m_Assembler.*operation.rmImm)(RegAddress(registerIndex), value);
		break;
	case OPERAND_RELATIVE:
		(m_Assembler.*operation.regRm)(Reg(registerIndex), ContextAddress(value));
		break;
	case OPERAND_REGISTER:
		(m_Assembler.*operation.regRm)(Reg(registerIndex), RegAddress(value));
		// The operand can be the destination register itself, which holds the result and must stay
		// allocated. Any other source register is released here once nothing else uses it.
		if(value != registerIndex)
		{
			FreeIfUnused(value);
		}
		break;
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

void CCodeGen::Add64()
{
	PAIR a, b;
	b.hi.kind = KindAt(B_HI);
	b.lo.kind = KindAt(B_LO);
	a.hi.kind = KindAt(A_HI);
	a.lo.kind = KindAt(A_LO);
	PULL_WORD(b.hi);
	PULL_WORD(b.lo);
	PULL_WORD(a.hi);
	PULL_WORD(a.lo);

	// Both values are known, so the sum is folded and no code is emitted. For 0xFFFFFFFF + 1 the
	// pushed words are 0 and 1.
	if(a.IsBoth(OPERAND_CONSTANT) && b.IsBoth(OPERAND_CONSTANT))
	{
		uint64_t sum = a.ConstantValue() + b.ConstantValue();
		PushConstant(static_cast<uint32_t>(sum));
		PushConstant(static_cast<uint32_t>(sum >> 32));
		return;
	}
	bool relativeAndConstant = (a.IsBoth(OPERAND_RELATIVE) && b.IsBoth(OPERAND_CONSTANT)) ||
	                           (a.IsBoth(OPERAND_CONSTANT) && b.IsBoth(OPERAND_RELATIVE));
	if(relativeAndConstant)
	{
		const PAIR& relative = a.IsBoth(OPERAND_RELATIVE) ? a : b;
		const PAIR& constant = a.IsBoth(OPERAND_RELATIVE) ? b : a;
		// Adding zero leaves the value unchanged, so the memory operands go back on the stack
		// without being loaded.
		if(constant.IsConstantZero())
		{
			PushRelative(relative.lo.value);
			PushRelative(relative.hi.value);
			return;
		}
		unsigned int resultLo = AllocateRegister();
		LoadRelativeInRegister(relative.lo.value, resultLo);
		unsigned int resultHi = AllocateRegister();
		LoadRelativeInRegister(relative.hi.value, resultHi);
		// ADD must come directly before ADC, which takes in its carry. The low add is requested
		// even if the constant's low word is zero: for 0x100000000 it adds 0, leaves carry clear,
		// and ADC then adds 1 to the high word.
		m_Assembler.AddRmImm(RegAddress(resultLo), constant.lo.value);
		m_Assembler.AdcRmImm(RegAddress(resultHi), constant.hi.value);
		PushRegister(resultLo);
		PushRegister(resultHi);
		return;
	}
	// Catches a zero paired with registers or mixed words; the other operand is pushed back as it
	// was.
	if(a.IsConstantZero() || b.IsConstantZero())
	{
		const PAIR& other = a.IsConstantZero() ? b : a;
		PushOperand(other.lo.kind, other.lo.value);
		PushOperand(other.hi.kind, other.hi.value);
		return;
	}
	// Both words of A are loaded before any arithmetic, so that no load comes between the ADD and
	// the ADC that depends on its carry.
	unsigned int resultLo = LoadOperandInNewRegister(a.lo.kind, a.lo.value);
	unsigned int resultHi = LoadOperandInNewRegister(a.hi.kind, a.hi.value);
	ApplyOperation(b.lo.kind, b.lo.value, resultLo, AddOperation);
	ApplyOperation(b.hi.kind, b.hi.value, resultHi, AdcOperation);
	PushRegister(resultLo);
	PushRegister(resultHi);
}

void CCodeGen::Sub64()
{
	PAIR a, b;
	PULL_WORD(b.hi);
	PULL_WORD(b.lo);
	PULL_WORD(a.hi);
	PULL_WORD(a.lo);
	// A is the minuend and is the side copied into the result registers, since subtraction can't
	// swap its operands. SUB on the low words leaves the borrow that SBB takes from the high
	// words.
	unsigned int resultLo = LoadOperandInNewRegister(a.lo.kind, a.lo.value);
	unsigned int resultHi = LoadOperandInNewRegister(a.hi.kind, a.hi.value);
	ApplyOperation(b.lo.kind, b.lo.value, resultLo, SubOperation);
	ApplyOperation(b.hi.kind, b.hi.value, resultHi, SbbOperation);
	PushRegister(resultLo);
	PushRegister(resultHi);
}

void CCodeGen::And64()
{
	PAIR a, b;
	PULL_WORD(b.hi);
	PULL_WORD(b.lo);
	PULL_WORD(a.hi);
	PULL_WORD(a.lo);

	if(a.IsBoth(OPERAND_CONSTANT) && b.IsBoth(OPERAND_CONSTANT))
	{
		PushConstant(a.lo.value & b.lo.value);
		PushConstant(a.hi.value & b.hi.value);
		return;
	}
	bool relativeAndConstant = (a.IsBoth(OPERAND_RELATIVE) && b.IsBoth(OPERAND_CONSTANT)) ||
	                           (a.IsBoth(OPERAND_CONSTANT) && b.IsBoth(OPERAND_RELATIVE));
	if(relativeAndConstant)
	{
		const PAIR& relative = a.IsBoth(OPERAND_RELATIVE) ? a : b;
		const PAIR& constant = a.IsBoth(OPERAND_RELATIVE) ? b : a;
		// Pairs each memory word with its mask word, low row first, so the loop pushes the results
		// in stack order.
		const WORDOPERAND* words[2][2] = {{&relative.lo, &constant.lo}, {&relative.hi, &constant.hi}};
		for(auto& word : words)
		{
			// A zero mask word gives zero whatever memory holds, so no load is needed. With mask
			// 0xFFFF0000 the low word is loaded and masked, while the high word becomes the
			// constant 0.
			if(word[1]->value == 0)
			{
				PushConstant(0);
				continue;
			}
			unsigned int result = AllocateRegister();
			LoadRelativeInRegister(word[0]->value, result);
			m_Assembler.AndRmImm(RegAddress(result), word[1]->value);
			PushRegister(result);
		}
		return;
	}
	unsigned int resultLo = LoadOperandInNewRegister(a.lo.kind, a.lo.value);
	unsigned int resultHi = LoadOperandInNewRegister(a.hi.kind, a.hi.value);
	ApplyOperation(b.lo.kind, b.lo.value, resultLo, AndOperation);
	ApplyOperation(b.hi.kind, b.hi.value, resultHi, AndOperation);
	PushRegister(resultLo);
	PushRegister(resultHi);
}

// Shifts by a count known only at run time, using its low six bits. The emitted code branches
// between counts below 32 and counts from 32 to 63.
void CCodeGen::Shift64Variable(bool left)
{
	// x86 takes a variable shift count in CL, so ECX has to be free or hold one of the operands
	// just pulled.
	const unsigned int ecxIndex = 1;
	WORDOPERAND count;
	PAIR value;
	PULL_WORD(count);
	PULL_WORD(value.hi);
	PULL_WORD(value.lo);
	auto holdsEcx = [&](const WORDOPERAND& word) { return word.kind == OPERAND_REGISTER && word.value == ecxIndex; };
	// ECX may already hold one of this operation's own operands.
	bool ecxIsOurs = (holdsEcx(count) || holdsEcx(value.lo) || holdsEcx(value.hi)) && !IsRegisterOnStack(ecxIndex);
	if(IsRegisterAllocated(ecxIndex) && !ecxIsOurs)
	{
		throw std::runtime_error("Needed registers are allocated.");
	}
	// Claimed before anything is allocated, so that the registers chosen below don't collide with
	// the count.
	ClaimRegister(ecxIndex);
	if(holdsEcx(value.lo) || holdsEcx(value.hi))
	{
		// Move the value out of ECX before the count goes in.
		unsigned int moved = AllocateRegister();
		CopyRegister(moved, ecxIndex);
		if(holdsEcx(value.lo))
		{
			value.lo.value = moved;
		}
		if(holdsEcx(value.hi))
		{
			value.hi.value = moved;
		}
		if(holdsEcx(count))
		{
			throw std::runtime_error("Needed registers are allocated.");
		}
	}
	unsigned int resultLo = LoadOperandInNewRegister(value.lo.kind, value.lo.value);
	unsigned int resultHi = LoadOperandInNewRegister(value.hi.kind, value.hi.value);
	// The count goes into ECX only after both value words have been placed in their result
	// registers.
	if(!holdsEcx(count))
	{
		LoadOperandInRegister(count.kind, count.value, ecxIndex);
	}
	ClaimRegister(ecxIndex);

	CX86Assembler::LABEL big = m_Assembler.CreateLabel();
	CX86Assembler::LABEL done = m_Assembler.CreateLabel();
	CAddress cl = CX86Assembler::MakeByteRegisterAddress(CX86Assembler::rCX);
	// Bits cross from source into destination: low to high for a left shift, high to low for a
	// right shift.
	unsigned int source = left ? resultLo : resultHi;
	unsigned int destination = left ? resultHi : resultLo;
	// Opcode extension digit: 4 selects SHL and 5 selects SHR.
	const uint8_t shiftDigit = left ? 4 : 5;

	m_Assembler.WriteOp80DigitRmImm8(cl, 4, 63);
	m_Assembler.TestRm8Reg8(cl, CX86Assembler::rCX);
	// With a zero count the result registers already hold the answer.
	m_Assembler.JeLabel(done);
	m_Assembler.WriteOp80DigitRmImm8(cl, 7, 32);
	// SHLD, SHRD and the plain shifts use the count modulo 32, so 32 and above need their own
	// path.
	m_Assembler.JaeLabel(big);
	// SHLD hi, lo, CL / SHRD lo, hi, CL
	m_Assembler.WriteByte(0x0F);
	m_Assembler.WriteOpRegRm(Reg(source), RegAddress(destination), left ? 0xA5 : 0xAD);
	EmitShiftCl(shiftDigit, RegAddress(source));
	m_Assembler.JmpLabel(done);
	m_Assembler.BindLabel(big);
	// The source word moves over whole and leaves zero behind. For a left shift by 40, high takes
	// low, low becomes 0, CL becomes 40 & 31 = 8, and high is shifted left by 8.
	CopyRegister(destination, source);
	EmitXorRegReg(source);
	m_Assembler.WriteOp80DigitRmImm8(cl, 4, 31);
	EmitShiftCl(shiftDigit, RegAddress(destination));
	m_Assembler.BindLabel(done);
	m_Assembler.ResolveLabelReferences();

	FreeRegister(ecxIndex);
	PushRegister(resultLo);
	PushRegister(resultHi);
}

void CCodeGen::Shl64()
{
	Shift64Variable(true);
}

void CCodeGen::Srl64()
{
	Shift64Variable(false);
}

void CCodeGen::Shl64Const(uint8_t amount)
{
	const uint8_t n = amount & 63;
	PAIR value;
	PULL_WORD(value.hi);
	PULL_WORD(value.lo);

	if(value.IsBoth(OPERAND_CONSTANT))
	{
		uint64_t result = value.ConstantValue() << n;
		PushConstant(static_cast<uint32_t>(result));
		PushConstant(static_cast<uint32_t>(result >> 32));
		return;
	}
	// SHLD runs before SHL because it needs the top bits of the unshifted low word. With lo =
	// 0x80000000, hi = 0 and count 1, hi becomes 1 and then lo becomes 0.
	auto shiftPair = [this](unsigned int resultLo, unsigned int resultHi, uint8_t count)
	{
		m_Assembler.ShldRmRegImm8(RegAddress(resultHi), Reg(resultLo), count);
		m_Assembler.ShlRmImm8(RegAddress(resultLo), count);
		PushRegister(resultLo);
		PushRegister(resultHi);
	};
	if(value.lo.kind == OPERAND_CONSTANT && value.hi.kind == OPERAND_RELATIVE)
	{
		// The high word is shifted out entirely and the low word is known, so the result is
		// constant. For lo = 1 and n = 40 the high word is 1 << 8 = 0x100.
		if(n >= 32)
		{
			PushConstant(0);
			PushConstant(value.lo.value << (n - 32));
			return;
		}
		unsigned int resultLo = LoadOperandInNewRegister(value.lo.kind, value.lo.value);
		unsigned int resultHi = LoadOperandInNewRegister(value.hi.kind, value.hi.value);
		shiftPair(resultLo, resultHi, n);
		return;
	}
	// A shift by exactly 32 only moves the low word into the high position, so it can stay a
	// memory operand.
	if(value.lo.kind == OPERAND_RELATIVE && value.hi.kind == OPERAND_CONSTANT && n == 32)
	{
		PushConstant(0);
		PushRelative(value.lo.value);
		return;
	}
	if(value.IsBoth(OPERAND_RELATIVE) && n == 0)
	{
		unsigned int resultLo = LoadOperandInNewRegister(value.lo.kind, value.lo.value);
		unsigned int resultHi = LoadOperandInNewRegister(value.hi.kind, value.hi.value);
		PushRegister(resultLo);
		PushRegister(resultHi);
		return;
	}
	if(n >= 32)
	{
		// The old high word has no part in the result, so its register is released here instead of
		// being pushed again.
		if(value.hi.kind == OPERAND_REGISTER)
		{
			FreeIfUnused(value.hi.value);
		}
		PushConstant(0);
		unsigned int result = LoadOperandInNewRegister(value.lo.kind, value.lo.value);
		// At exactly 32 the move alone is the whole shift.
		if(n > 32)
		{
			m_Assembler.ShlRmImm8(RegAddress(result), n - 32);
		}
		PushRegister(result);
		return;
	}
	unsigned int resultLo = LoadOperandInNewRegister(value.lo.kind, value.lo.value);
	unsigned int resultHi = LoadOperandInNewRegister(value.hi.kind, value.hi.value);
	shiftPair(resultLo, resultHi, n);
}

void CCodeGen::ShiftRight64Const(uint8_t amount, bool arithmetic)
{
	PAIR value;
	PULL_WORD(value.hi);
	PULL_WORD(value.lo);
	if(value.IsBoth(OPERAND_CONSTANT))
	{
		uint64_t result = 0;
		if(arithmetic)
		{
			result = static_cast<uint64_t>(static_cast<int64_t>(value.ConstantValue()) >> (amount > 63 ? 63 : amount));
		}
		else
		{
			result = (amount >= 64) ? 0 : (value.ConstantValue() >> amount);
		}
		PushConstant(static_cast<uint32_t>(result));
		PushConstant(static_cast<uint32_t>(result >> 32));
		return;
	}
	// Opcode extension digit: 7 selects SAR, which copies the sign bit in, and 5 selects SHR,
	// which brings in zeros.
	const uint8_t shiftDigit = arithmetic ? 7 : 5;
	amount &= 63;
	if(amount >= 32)
	{
		// From 32 upward the old low word drops out, and the high word supplies the new low word.
		if(value.lo.kind == OPERAND_REGISTER)
		{
			FreeIfUnused(value.lo.value);
		}
		unsigned int result = LoadOperandInNewRegister(value.hi.kind, value.hi.value);
		if(amount != 32)
		{
			EmitShiftImm(shiftDigit, RegAddress(result), amount & 31);
		}
		PushRegister(result);
		// The new low word is already on the stack. The high word is its sign for an arithmetic
		// shift and zero for a logical one.
		if(arithmetic)
		{
			SignExt();
		}
		else
		{
			PushConstant(0);
		}
		return;
	}
	unsigned int resultLo = LoadOperandInNewRegister(value.lo.kind, value.lo.value);
	unsigned int resultHi = LoadOperandInNewRegister(value.hi.kind, value.hi.value);
	if(amount != 0)
	{
		// SHRD lo, hi, amount
		m_Assembler.WriteByte(0x0F);
		// The low word is shifted first, since SHRD fills its top from the low bits of the high
		// word, which the next shift discards.
		m_Assembler.WriteOpRegRm(Reg(resultHi), RegAddress(resultLo), 0xAC);
		m_Assembler.WriteByte(amount);
		EmitShiftImm(shiftDigit, RegAddress(resultHi), amount);
	}
	PushRegister(resultLo);
	PushRegister(resultHi);
}

void CCodeGen::Srl64Const(uint8_t amount)
{
	ShiftRight64Const(amount, false);
}

void CCodeGen::Sra64Const(uint8_t amount)
{
	ShiftRight64Const(amount, true);
}

// Replaces the two pairs with one word, 1 if the condition holds and 0 if not. Conditions not
// listed here throw.
void CCodeGen::Cmp64(CONDITION condition)
{
	switch(condition)
	{
	case CONDITION_EQUAL:
		Cmp64Equal();
		break;
	case CONDITION_BELOW:
		Cmp64Less(false, false);
		break;
	case CONDITION_LESS:
		Cmp64Less(true, false);
		break;
	case CONDITION_LESS_OR_EQUAL:
		Cmp64Less(true, true);
		break;
	default:
		throw std::exception();
	}
}

void CCodeGen::Cmp64Equal()
{
	if(KindAt(B_HI) == OPERAND_CONSTANT && KindAt(A_HI) == OPERAND_CONSTANT && ValueAt(B_HI) == ValueAt(A_HI))
	{
		// Equal high words: only the low words decide.
		WORDOPERAND bLo;
		// Two Pull calls drop one operand, its kind and its value. This removes B's high word,
		// then A's after B's low word is saved, leaving A's low word below for Cmp.
		m_Shadow.Pull();
		m_Shadow.Pull();
		PULL_WORD(bLo);
		m_Shadow.Pull();
		m_Shadow.Pull();
		PushOperand(bLo.kind, bLo.value);
		Cmp(CONDITION_EQUAL);
		return;
	}

	PAIR a, b;
	PULL_WORD(b.hi);
	PULL_WORD(b.lo);
	PULL_WORD(a.hi);
	PULL_WORD(a.lo);
	// SETcc writes an 8-bit register, so both results need registers with a byte form.
	unsigned int resultLo = AllocateByteRegister();
	unsigned int resultHi = AllocateByteRegister();
	const uint8_t sete = 0x94;

	if(a.IsBoth(OPERAND_RELATIVE) && b.IsBoth(OPERAND_RELATIVE))
	{
		LoadRelativeInRegister(a.lo.value, resultLo);
		m_Assembler.CmpRegRm(Reg(resultLo), ContextAddress(b.lo.value));
		// The flag must be captured before the next compare overwrites it.
		EmitSetcc(sete, resultLo);
		LoadRelativeInRegister(a.hi.value, resultHi);
		m_Assembler.CmpRegRm(Reg(resultHi), ContextAddress(b.hi.value));
		EmitSetcc(sete, resultHi);
	}
	else if((a.IsBoth(OPERAND_RELATIVE) && b.IsBoth(OPERAND_CONSTANT)) ||
	        (a.IsBoth(OPERAND_CONSTANT) && b.IsBoth(OPERAND_RELATIVE)))
	{
		const PAIR& relative = a.IsBoth(OPERAND_RELATIVE) ? a : b;
		const PAIR& constant = a.IsBoth(OPERAND_RELATIVE) ? b : a;
		m_Assembler.CmpRmImm(ContextAddress(relative.lo.value), constant.lo.value);
		EmitSetcc(sete, resultLo);
		m_Assembler.CmpRmImm(ContextAddress(relative.hi.value), constant.hi.value);
		EmitSetcc(sete, resultHi);
	}
	else
	{
		LoadOperandInRegister(a.lo.kind, a.lo.value, resultLo);
		ApplyOperation(b.lo.kind, b.lo.value, resultLo, CmpOperation);
		EmitSetcc(sete, resultLo);
		LoadOperandInRegister(a.hi.kind, a.hi.value, resultHi);
		ApplyOperation(b.hi.kind, b.hi.value, resultHi, CmpOperation);
		EmitSetcc(sete, resultHi);
	}
	// The pair is equal only if both halves are. The upper bits still hold compared data, so the
	// low byte is zero-extended afterwards.
	m_Assembler.AndRegRm(Reg(resultLo), RegAddress(resultHi));
	EmitMovzxSelf(resultLo);
	FreeRegister(resultHi);
	PushRegister(resultLo);
}

// The high words decide unless they are equal, and only then are the low words compared. For
// 0x100000000 against 0xFFFFFFFF, the high words 1 and 0 already give "not less".
void CCodeGen::Cmp64Less(bool isSigned, bool orEqual)
{
	PAIR a, b;
	PULL_WORD(b.hi);
	PULL_WORD(b.lo);
	PULL_WORD(a.hi);
	PULL_WORD(a.lo);
	unsigned int result = AllocateByteRegister();
	CX86Assembler::LABEL low = m_Assembler.CreateLabel();
	CX86Assembler::LABEL done = m_Assembler.CreateLabel();

	LoadOperandInRegister(a.hi.kind, a.hi.value, result);
	ApplyOperation(b.hi.kind, b.hi.value, result, CmpOperation);
	m_Assembler.JeLabel(low);
	// The jump leaves the flags intact, so this reads the same compare: SETL if signed, SETB if
	// not. orEqual doesn't matter here because the high words differ.
	EmitSetcc(isSigned ? 0x9C : 0x92, result);
	EmitMovzxSelf(result);
	m_Assembler.JmpLabel(done);
	m_Assembler.BindLabel(low);
	LoadOperandInRegister(a.lo.kind, a.lo.value, result);
	ApplyOperation(b.lo.kind, b.lo.value, result, CmpOperation);
	// Low words carry no sign, so this test is unsigned even for signed values: SETBE when
	// equality counts, otherwise SETB. Both paths leave their answer in the same register.
	EmitSetcc(orEqual ? 0x96 : 0x92, result);
	EmitMovzxSelf(result);
	m_Assembler.BindLabel(done);
	m_Assembler.ResolveLabelReferences();
	PushRegister(result);
}
