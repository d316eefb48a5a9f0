/*
 * Emits the 32-bit integer arithmetic, logic, comparison, shift, multiply and divide operations of
 * the stack machine, and folds them when the operands are constants. An operation looks at the
 * operand kinds on the shadow stack, pulls the operands, picks an instruction form for that
 * pairing and pushes the result. Register bookkeeping is shared state: a register that another
 * stack entry still uses must not be overwritten, and instructions tied to EAX, EDX or ECX claim
 * those first. Folding must give the same value as the emitted code would at run time. Kind
 * pairings without a case throw.
 */
#include <stdexcept>
#include <vector>
#include "codegen/CodeGen.h"

// Operation table

uint32_t CCodeGen::FoldNotImplemented(uint32_t, uint32_t)
{
	// CommutativeOp calls fold only when both operands are constants, so a table entry with this
	// function throws for that pair. Add and Sub fold constants in their own code and do not read
	// the table for it.
	throw std::runtime_error("Not Implemented.");
}

uint32_t CCodeGen::FoldAnd(uint32_t a, uint32_t b)
{
	return a & b;
}

uint32_t CCodeGen::FoldOr(uint32_t a, uint32_t b)
{
	return a | b;
}

uint32_t CCodeGen::FoldXor(uint32_t a, uint32_t b)
{
	return a ^ b;
}

// Zero is neutral for OR and XOR, since x | 0 and x ^ 0 both equal x. CommutativeOp can then load
// the other operand and emit no further instruction.
bool CCodeGen::IsZeroConstant(uint32_t value)
{
	return value == 0;
}

// Makes CommutativeOp emit the instruction whatever the constant is. A needless false costs one
// redundant instruction, while a mistaken true would drop the operation from the generated code.
bool CCodeGen::IsNeverNeutral(uint32_t)
{
	return false;
}

// The fields are, in order, the register-with-operand emitter, the operand-with-immediate emitter,
// the constant fold and the test for a constant that changes nothing.
const CCodeGen::OPERATION CCodeGen::AddOperation = {&CX86Assembler::AddRegRm, &CX86Assembler::AddRmImm,
                                                    &CCodeGen::FoldNotImplemented, &CCodeGen::IsNeverNeutral};
const CCodeGen::OPERATION CCodeGen::AdcOperation = {&CX86Assembler::AdcRegRm, &CX86Assembler::AdcRmImm,
                                                    &CCodeGen::FoldNotImplemented, &CCodeGen::IsNeverNeutral};
const CCodeGen::OPERATION CCodeGen::AndOperation = {&CX86Assembler::AndRegRm, &CX86Assembler::AndRmImm,
                                                    &CCodeGen::FoldAnd, &CCodeGen::IsNeverNeutral};
const CCodeGen::OPERATION CCodeGen::CmpOperation = {&CX86Assembler::CmpRegRm, &CX86Assembler::CmpRmImm,
                                                    &CCodeGen::FoldNotImplemented, &CCodeGen::IsNeverNeutral};
const CCodeGen::OPERATION CCodeGen::OrOperation = {&CX86Assembler::OrRegRm, &CX86Assembler::OrRmImm, &CCodeGen::FoldOr,
                                                   &CCodeGen::IsZeroConstant};
const CCodeGen::OPERATION CCodeGen::SubOperation = {&CX86Assembler::SubRegRm, &CX86Assembler::SubRmImm,
                                                    &CCodeGen::FoldNotImplemented, &CCodeGen::IsNeverNeutral};
const CCodeGen::OPERATION CCodeGen::SbbOperation = {&CX86Assembler::SbbRegRm, &CX86Assembler::SbbRmImm,
                                                    &CCodeGen::FoldNotImplemented, &CCodeGen::IsNeverNeutral};
const CCodeGen::OPERATION CCodeGen::XorOperation = {&CX86Assembler::XorRegRm, &CX86Assembler::XorRmImm,
                                                    &CCodeGen::FoldXor, &CCodeGen::IsZeroConstant};

namespace
{
	// Values of the ModRM reg field that select the shift within the IA-32 shift opcodes. They are
	// handed unchanged to EmitShiftImm and EmitShiftCl, and FoldShift switches on them too.
	enum
	{
		SHIFT_LEFT = 4,
		SHIFT_RIGHT_LOGICAL = 5,
		SHIFT_RIGHT_ARITHMETIC = 7,
	};

	// Indexed directly by CONDITION, so the order must follow that enum's values 0 to 7. If the
	// two drift apart, emitted comparisons test the wrong flags while folded ones still come out
	// right.
	const uint8_t g_setccOpcodes[] = {
	    0x94, // EQUAL: SETE
	    0x95, // NOT_EQUAL: SETNE
	    0x92, // BELOW: SETB
	    0x96, // BELOW_OR_EQUAL: SETBE
	    0x9C, // LESS: SETL
	    0x97, // ABOVE: SETA
	    0x9F, // GREATER: SETG
	    0x9E, // LESS_OR_EQUAL: SETLE
	};

	// s is the left operand (below the top of the stack) and t the right one (the top). BELOW and
	// ABOVE compare unsigned, LESS and GREATER signed: with s = 0xFFFFFFFF and t = 1, BELOW is
	// false but LESS is true, as s reads as -1.
	bool FoldCondition(CCodeGen::CONDITION condition, uint32_t s, uint32_t t)
	{
		auto signedS = static_cast<int32_t>(s);
		auto signedT = static_cast<int32_t>(t);
		switch(condition)
		{
		case CCodeGen::CONDITION_EQUAL:
			return s == t;
		case CCodeGen::CONDITION_NOT_EQUAL:
			return s != t;
		case CCodeGen::CONDITION_BELOW:
			return s < t;
		case CCodeGen::CONDITION_BELOW_OR_EQUAL:
			return s <= t;
		case CCodeGen::CONDITION_LESS:
			return signedS < signedT;
		case CCodeGen::CONDITION_ABOVE:
			return s > t;
		case CCodeGen::CONDITION_GREATER:
			return signedS > signedT;
		case CCodeGen::CONDITION_LESS_OR_EQUAL:
			return signedS <= signedT;
		}
		throw std::exception();
	}

	uint32_t FoldShift(uint8_t digit, uint32_t value, uint32_t amount)
	{
		// IA-32 uses only the low five bits of a 32-bit shift count, so a count of 33 shifts by 1.
		// Masking here keeps folded results equal to emitted ones and avoids a C++ shift by 32 or
		// more, which is undefined.
		amount &= 31;
		switch(digit)
		{
		case SHIFT_LEFT:
			return value << amount;
		case SHIFT_RIGHT_LOGICAL:
			return value >> amount;
		default:
			return static_cast<uint32_t>(static_cast<int32_t>(value) >> amount);
		}
	}

	// Counts the bits below bit 31 that repeat it without a break. For 0xFFFF0000 the inverted
	// value is 0x0000FFFF, its highest set bit is 15, and the result is 30 - 15 = 15.
	uint32_t LeadingSignBits(uint32_t value)
	{
		if(value & 0x80000000)
		{
			value = ~value;
		}
		// Both 0 and 0xFFFFFFFF arrive here as 0. Returning early also guarantees that the search
		// below finds a set bit and ends.
		if(value == 0)
		{
			return 31;
		}
		uint32_t highest = 31;
		while((value & (1U << highest)) == 0)
		{
			highest--;
		}
		return 30 - highest;
	}

	// The bits that every value of every window has set. Between begin and
	// end, values agree with begin above the highest bit where the two
	// differ.
	uint32_t CommonWindowBits(const VALUEWINDOW* windows, unsigned int count)
	{
		// Starts with all bits set, the neutral value for the ANDs below. It stays that way if
		// there is no window or if all of them are empty.
		uint32_t common = 0xFFFFFFFF;
		for(unsigned int i = 0; i < count; i++)
		{
			// A window with begin above end holds no value, so it must not narrow the common bits.
			if(windows[i].begin > windows[i].end)
			{
				continue;
			}
			uint32_t spread = windows[i].begin ^ windows[i].end;
			// Copies the highest differing bit into all lower positions by doubling shifts, for
			// example 0x00001000 becomes 0x00001FFF. Bits under that position can take either
			// value inside the window.
			for(unsigned int shift = 1; shift < 32; shift *= 2)
			{
				spread |= spread >> shift;
			}
			// For a window from 0x1000 to 0x1FFF the spread is 0x0FFF, which leaves 0x1000 as the
			// bit its values share.
			common &= windows[i].begin & ~spread;
		}
		return common;
	}
}

void CCodeGen::Add()
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	if((s == OPERAND_RELATIVE && t == OPERAND_CONSTANT) || (s == OPERAND_CONSTANT && t == OPERAND_RELATIVE))
	{
		// An operand takes two words with the kind on top, so depths 1 and 3 are the values of the
		// top and the second operand. They must be read before the four pulls.
		uint32_t topValue = m_Shadow.GetAt(1);
		uint32_t secondValue = m_Shadow.GetAt(3);
		m_Shadow.Pull();
		m_Shadow.Pull();
		m_Shadow.Pull();
		m_Shadow.Pull();
		uint32_t offset = (s == OPERAND_RELATIVE) ? secondValue : topValue;
		uint32_t constant = (s == OPERAND_RELATIVE) ? topValue : secondValue;
		// Adding zero puts the context word back as a relative operand, so no code is emitted and
		// no register is taken.
		if(constant == 0)
		{
			PushRelative(offset);
			return;
		}
		unsigned int result = AllocateRegister();
		LoadRelativeInRegister(offset, result);
		m_Assembler.AddRmImm(RegAddress(result), constant);
		PushRegister(result);
	}
	else if(s == OPERAND_RELATIVE && t == OPERAND_RELATIVE)
	{
		uint32_t topOffset = PullOperand(OPERAND_RELATIVE);
		uint32_t secondOffset = PullOperand(OPERAND_RELATIVE);
		unsigned int result = AllocateRegister();
		LoadRelativeInRegister(secondOffset, result);
		// The second word is added straight from the context, which saves a register.
		m_Assembler.AddRegRm(Reg(result), ContextAddress(topOffset));
		PushRegister(result);
	}
	else if(s == OPERAND_CONSTANT && t == OPERAND_CONSTANT)
	{
		uint32_t topValue = PullOperand(OPERAND_CONSTANT);
		uint32_t secondValue = PullOperand(OPERAND_CONSTANT);
		PushConstant(secondValue + topValue);
	}
	else if((s == OPERAND_REGISTER && t == OPERAND_CONSTANT) || (s == OPERAND_CONSTANT && t == OPERAND_REGISTER))
	{
		uint32_t topValue = m_Shadow.GetAt(1);
		uint32_t secondValue = m_Shadow.GetAt(3);
		m_Shadow.Pull();
		m_Shadow.Pull();
		m_Shadow.Pull();
		m_Shadow.Pull();
		unsigned int registerIndex = (s == OPERAND_REGISTER) ? secondValue : topValue;
		uint32_t constant = (s == OPERAND_REGISTER) ? topValue : secondValue;
		// With a zero constant the register is not written, so it goes back as it is even if other
		// stack entries share it.
		if(constant != 0)
		{
			registerIndex = PrepareRegisterForWrite(registerIndex);
			m_Assembler.AddRmImm(RegAddress(registerIndex), constant);
		}
		PushRegister(registerIndex);
	}
	else if((s == OPERAND_REGISTER && (t == OPERAND_REGISTER || t == OPERAND_RELATIVE)) ||
	        (s == OPERAND_RELATIVE && t == OPERAND_REGISTER))
	{
		uint32_t topKind = 0, topValue = 0, secondKind = 0, secondValue = 0;
		PullAny(topKind, topValue);
		PullAny(secondKind, secondValue);
		// Addition commutes, so the operands may be swapped to get a register into the destination
		// role. The other one can then be a register or a context word.
		if(secondKind != OPERAND_REGISTER)
		{
			std::swap(topKind, secondKind);
			std::swap(topValue, secondValue);
		}
		unsigned int result = PrepareRegisterForWrite(secondValue);
		m_Assembler.AddRegRm(Reg(result), OperandAddress(topKind, topValue));
		// When both operands name the same register, the result may be that very register, and
		// freeing it would release what is pushed next. Otherwise the source is released unless
		// the stack still refers to it.
		if(topKind == OPERAND_REGISTER && topValue != result)
		{
			FreeIfUnused(topValue);
		}
		PushRegister(result);
	}
	else
	{
		throw std::exception();
	}
}

void CCodeGen::Sub()
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	if(s == OPERAND_CONSTANT && t == OPERAND_CONSTANT)
	{
		uint32_t topValue = PullOperand(OPERAND_CONSTANT);
		uint32_t secondValue = PullOperand(OPERAND_CONSTANT);
		PushConstant(secondValue - topValue);
		return;
	}
	// Checked before anything is pulled, so an unsupported pairing throws with the operand stack
	// untouched.
	bool sLoadable = (s == OPERAND_RELATIVE || s == OPERAND_CONSTANT || s == OPERAND_REGISTER);
	bool tLoadable = (t == OPERAND_RELATIVE || t == OPERAND_CONSTANT || t == OPERAND_REGISTER);
	if(!sLoadable || !tLoadable)
	{
		throw std::exception();
	}
	uint32_t topKind = 0, topValue = 0, secondKind = 0, secondValue = 0;
	PullAny(topKind, topValue);
	PullAny(secondKind, secondValue);
	// Subtraction does not commute, so the second operand must be the destination even when it is
	// a constant: for 10 - x, the 10 is loaded into a new register and x is subtracted from it.
	unsigned int result = (secondKind == OPERAND_REGISTER) ? PrepareRegisterForWrite(secondValue)
	                                                       : LoadOperandInNewRegister(secondKind, secondValue);
	if(topKind == OPERAND_CONSTANT)
	{
		m_Assembler.SubRmImm(RegAddress(result), topValue);
	}
	else
	{
		m_Assembler.SubRegRm(Reg(result), OperandAddress(topKind, topValue));
		if(topKind == OPERAND_REGISTER && topValue != result)
		{
			FreeIfUnused(topValue);
		}
	}
	PushRegister(result);
}

// Handles pairings of registers, context words and constants for operations whose operands may
// trade places. The relative-and-constant pairing is first rewritten as register and constant and
// then goes round the loop once more; the other supported pairings finish in one pass.
void CCodeGen::CommutativeOp(const OPERATION& operation)
{
	while(true)
	{
		uint32_t t = KindAt(0);
		uint32_t s = KindAt(1);
		// Kinds and values are copied out before pullBoth removes the four words that hold them.
		uint32_t topValue = ValueAt(0);
		uint32_t secondValue = ValueAt(1);
		auto pullBoth = [this]
		{
			m_Shadow.Pull();
			m_Shadow.Pull();
			m_Shadow.Pull();
			m_Shadow.Pull();
		};
		if(s == OPERAND_REGISTER && t == OPERAND_REGISTER)
		{
			pullBoth();
			unsigned int result = PrepareRegisterForWrite(secondValue);
			(m_Assembler.*operation.regRm)(Reg(result), RegAddress(topValue));
			// Skipped when the result is the top operand's own register, which is about to be
			// pushed again.
			if(topValue != result)
			{
				FreeIfUnused(topValue);
			}
			PushRegister(result);
			return;
		}
		if(s == OPERAND_RELATIVE && t == OPERAND_RELATIVE)
		{
			pullBoth();
			unsigned int result = AllocateRegister();
			LoadRelativeInRegister(secondValue, result);
			(m_Assembler.*operation.regRm)(Reg(result), ContextAddress(topValue));
			PushRegister(result);
			return;
		}
		if(s == OPERAND_CONSTANT && t == OPERAND_CONSTANT)
		{
			pullBoth();
			PushConstant(operation.fold(secondValue, topValue));
			return;
		}
		bool registerAndConstant =
		    (s == OPERAND_REGISTER && t == OPERAND_CONSTANT) || (s == OPERAND_CONSTANT && t == OPERAND_REGISTER);
		bool relativeAndConstant =
		    (s == OPERAND_RELATIVE && t == OPERAND_CONSTANT) || (s == OPERAND_CONSTANT && t == OPERAND_RELATIVE);
		bool relativeAndRegister =
		    (s == OPERAND_RELATIVE && t == OPERAND_REGISTER) || (s == OPERAND_REGISTER && t == OPERAND_RELATIVE);
		uint32_t constant = (s == OPERAND_CONSTANT) ? secondValue : topValue;
		if(registerAndConstant)
		{
			pullBoth();
			unsigned int registerIndex = (s == OPERAND_REGISTER) ? secondValue : topValue;
			unsigned int result = PrepareRegisterForWrite(registerIndex);
			(m_Assembler.*operation.rmImm)(RegAddress(result), constant);
			PushRegister(result);
			return;
		}
		if(relativeAndConstant)
		{
			pullBoth();
			uint32_t offset = (s == OPERAND_RELATIVE) ? secondValue : topValue;
			unsigned int result = AllocateRegister();
			LoadRelativeInRegister(offset, result);
			PushRegister(result);
			// For OR or XOR with 0 the loaded word is already the result, so the loop ends without
			// a further instruction.
			if(operation.isNeutral(constant))
			{
				return;
			}
			// The constant lands on top whichever side it came from, which is fine because the
			// operation commutes. The next pass takes the register-and-constant branch.
			PushConstant(constant);
			continue;
		}
		if(relativeAndRegister)
		{
			pullBoth();
			unsigned int registerIndex = (s == OPERAND_REGISTER) ? secondValue : topValue;
			uint32_t offset = (s == OPERAND_RELATIVE) ? secondValue : topValue;
			// The register becomes the destination whichever side it was on, so the context word
			// can stay a memory operand.
			unsigned int result = PrepareRegisterForWrite(registerIndex);
			(m_Assembler.*operation.regRm)(Reg(result), ContextAddress(offset));
			PushRegister(result);
			return;
		}
		throw std::exception();
	}
}

// The first matching window wins, so the order matters where windows overlap. Bounds are inclusive
// and unsigned, and the addition wraps: an offset of 0xFFFFF000 moves 0x00003000 to 0x00002000.
uint32_t CCodeGen::MapWindowsValue(const VALUEWINDOW* windows, unsigned int count, uint32_t mask, uint32_t value)
{
	for(unsigned int i = 0; i < count; i++)
	{
		if(value >= windows[i].begin && value <= windows[i].end)
		{
			return value + windows[i].offset;
		}
	}
	return value & mask;
}

// Constants are folded through MapWindowsValue, so the emitted compares must keep its rules: array
// order, inclusive unsigned bounds, and the mask only for values that no window holds.
void CCodeGen::MapWindows(const VALUEWINDOW* windows, unsigned int count, uint32_t mask)
{
	if(KindAt(0) == OPERAND_CONSTANT)
	{
		PushConstant(MapWindowsValue(windows, count, mask, PullOperand(OPERAND_CONSTANT)));
		return;
	}
	// Without windows only the mask applies, and CommutativeOp can do that for a register or a
	// context word.
	if(count == 0)
	{
		PushConstant(mask);
		CommutativeOp(AndOperation);
		return;
	}
	uint32_t kind = 0, value = 0;
	PullAny(kind, value);
	unsigned int result = 0;
	switch(kind)
	{
	case OPERAND_REGISTER:
		result = PrepareRegisterForWrite(value);
		break;
	case OPERAND_RELATIVE:
		result = AllocateRegister();
		LoadRelativeInRegister(value, result);
		break;
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
	CAddress address = RegAddress(result);
	CX86Assembler::LABEL masked = m_Assembler.CreateLabel();
	CX86Assembler::LABEL done = m_Assembler.CreateLabel();
	std::vector<CX86Assembler::LABEL> labels = {masked, done};
	// A value without one of the bits that all windows share lies in none
	// of them: one test sends it straight to the mask.
	uint32_t common = CommonWindowBits(windows, count);
	if(common != 0)
	{
		// The expression isolates the lowest shared bit: 0x30000000 gives 0x10000000. One bit is
		// enough because this is just a quick rejection, and a value that has it still goes
		// through the window compares. If all windows are empty, bit 0 is tested and both outcomes
		// reach the mask.
		m_Assembler.TestRmImm(address, common & (~common + 1));
		m_Assembler.JeLabel(masked);
	}
	for(unsigned int i = 0; i < count; i++)
	{
		const VALUEWINDOW& window = windows[i];
		// An empty window can match nothing, so it emits no compares and gets no label.
		if(window.begin > window.end)
		{
			continue;
		}
		CX86Assembler::LABEL next = m_Assembler.CreateLabel();
		labels.push_back(next);
		// JB and JA are the unsigned jumps, which matches the uint32_t compares in
		// MapWindowsValue. A signed jump would misplace windows that reach past 0x7FFFFFFF.
		m_Assembler.CmpRmImm(address, window.begin);
		m_Assembler.JbLabel(next);
		m_Assembler.CmpRmImm(address, window.end);
		m_Assembler.JaLabel(next);
		if(window.offset != 0)
		{
			m_Assembler.AddRmImm(address, window.offset);
		}
		// A moved value must leave at once, since it might now lie in a later window or lose bits
		// to the mask.
		m_Assembler.JmpLabel(done);
		m_Assembler.BindLabel(next);
	}
	// Reached by the quick rejection and by falling through after the last window fails. Matches
	// jump past the AND.
	m_Assembler.BindLabel(masked);
	m_Assembler.AndRmImm(address, mask);
	m_Assembler.BindLabel(done);
	// The list names the labels created here: masked, done and one for each non-empty window.
	m_Assembler.ResolveLabelReferences(labels);
	PushRegister(result);
}

void CCodeGen::Not()
{
	switch(KindAt(0))
	{
	case OPERAND_REGISTER:
	{
		unsigned int result = PrepareRegisterForWrite(PullOperand(OPERAND_REGISTER));
		// Opcode F7 with digit 2 is NOT, which works in place, so the register has to be prepared
		// for writing first.
		m_Assembler.WriteOpDigitRm(RegAddress(result), 0xF7, 2);
		PushRegister(result);
		break;
	}
	case OPERAND_CONSTANT:
		PushConstant(~PullOperand(OPERAND_CONSTANT));
		break;
	default:
		throw std::runtime_error("Unhandled case.");
	}
}

// Pushes 1 if the second operand stands in the given relation to the top one, otherwise 0.
// Pairings without a short form are loaded into registers and pushed back, so the second pass ends
// in the register-and-register case.
void CCodeGen::Cmp(CONDITION condition)
{
	while(true)
	{
		uint32_t t = KindAt(0);
		uint32_t s = KindAt(1);
		uint32_t topValue = ValueAt(0);
		uint32_t secondValue = ValueAt(1);
		bool relativeAndConstant =
		    (s == OPERAND_RELATIVE && t == OPERAND_CONSTANT) || (s == OPERAND_CONSTANT && t == OPERAND_RELATIVE);

		// Equality does not depend on operand order, so the context word can be compared with the
		// immediate in memory whichever side it is on. The ordered conditions would need mirroring
		// if the constant were on the left, so they go through registers.
		if((condition == CONDITION_EQUAL || condition == CONDITION_NOT_EQUAL) && relativeAndConstant)
		{
			PullAny(t, topValue);
			PullAny(s, secondValue);
			uint32_t offset = (s == OPERAND_RELATIVE) ? secondValue : topValue;
			uint32_t constant = (s == OPERAND_RELATIVE) ? topValue : secondValue;
			// SETcc writes a single byte, so the result needs a register with a byte form. MOVZX
			// afterwards clears the upper 24 bits to give a full 0 or 1.
			unsigned int result = AllocateByteRegister();
			m_Assembler.CmpRmImm(ContextAddress(offset), constant);
			EmitSetcc(g_setccOpcodes[condition], result);
			EmitMovzxSelf(result);
			PushRegister(result);
			return;
		}
		if(s == OPERAND_CONSTANT && t == OPERAND_CONSTANT)
		{
			PullAny(t, topValue);
			PullAny(s, secondValue);
			bool value = FoldCondition(condition, secondValue, topValue);
			// A folded EQUAL comes back in a register, while the other conditions come back as a
			// constant. Code that looks at the result's kind must expect both.
			if(condition == CONDITION_EQUAL)
			{
				unsigned int result = AllocateRegister();
				LoadConstantInRegister(value ? 1 : 0, result);
				PushRegister(result);
			}
			else
			{
				PushConstant(value ? 1 : 0);
			}
			return;
		}
		if(condition == CONDITION_EQUAL && ((s == OPERAND_REGISTER && t == OPERAND_CONSTANT && topValue == 0) ||
		                                    (s == OPERAND_CONSTANT && t == OPERAND_REGISTER && secondValue == 0)))
		{
			PullAny(t, topValue);
			PullAny(s, secondValue);
			unsigned int registerIndex = (s == OPERAND_REGISTER) ? secondValue : topValue;
			// TEST of a register with itself sets the zero flag exactly when it is 0, so no
			// immediate is needed. The flags are set before the operand is released, which leaves
			// its register available for the result.
			EmitTestRegReg(registerIndex, registerIndex);
			FreeIfUnused(registerIndex);
			unsigned int result = AllocateByteRegister();
			EmitSetcc(g_setccOpcodes[CONDITION_EQUAL], result);
			EmitMovzxSelf(result);
			PushRegister(result);
			return;
		}
		if(s == OPERAND_REGISTER && t == OPERAND_REGISTER)
		{
			unsigned int topRegister = PullOperand(OPERAND_REGISTER);
			unsigned int secondRegister = PullOperand(OPERAND_REGISTER);
			unsigned int result = AllocateByteRegister();
			// The second operand is the left side of the compare. Swapping the two would reverse
			// the ordered conditions.
			m_Assembler.CmpRegRm(Reg(secondRegister), RegAddress(topRegister));
			EmitSetcc(g_setccOpcodes[condition], result);
			EmitMovzxSelf(result);
			FreeIfUnused(secondRegister);
			FreeIfUnused(topRegister);
			PushRegister(result);
			return;
		}
		bool loadable = (s == OPERAND_RELATIVE || s == OPERAND_CONSTANT || s == OPERAND_REGISTER) &&
		                (t == OPERAND_RELATIVE || t == OPERAND_CONSTANT || t == OPERAND_REGISTER);
		if(!loadable)
		{
			throw std::exception();
		}
		// Bring both into registers and compare those.
		PullAny(t, topValue);
		PullAny(s, secondValue);
		unsigned int secondRegister = (s == OPERAND_REGISTER) ? secondValue : LoadOperandInNewRegister(s, secondValue);
		unsigned int topRegister = (t == OPERAND_REGISTER) ? topValue : LoadOperandInNewRegister(t, topValue);
		// Pushed in the original order, so the next pass still sees the second operand on the
		// left.
		PushRegister(secondRegister);
		PushRegister(topRegister);
	}
}

// Leaves the operand in place and pushes its sign word above it, turning a 32-bit value into a
// 64-bit pair with the high word on top. Below 0x80000000 the new word is 0, otherwise 0xFFFFFFFF.
void CCodeGen::SignExt()
{
	switch(KindAt(0))
	{
	case OPERAND_CONSTANT:
		PushConstant(static_cast<uint32_t>(static_cast<int32_t>(ValueAt(0)) >> 31));
		break;
	case OPERAND_RELATIVE:
		ReduceToRegister();
		SignExt();
		break;
	case OPERAND_REGISTER:
	{
		unsigned int registerIndex = ValueAt(0);
		unsigned int sign = AllocateRegister();
		// The shift works on a copy because the original register remains on the stack as the low
		// word.
		CopyRegister(sign, registerIndex);
		EmitShiftImm(SHIFT_RIGHT_ARITHMETIC, RegAddress(sign), 31);
		PushRegister(sign);
		break;
	}
	default:
		throw std::exception();
	}
}

void CCodeGen::SignExt8()
{
	switch(KindAt(0))
	{
	case OPERAND_CONSTANT:
		// The cast through int8_t repeats bit 7 upwards, so 0x80 becomes 0xFFFFFF80 and 0x17F
		// becomes 0x7F.
		PushConstant(static_cast<uint32_t>(static_cast<int8_t>(PullOperand(OPERAND_CONSTANT))));
		break;
	case OPERAND_RELATIVE:
	{
		uint32_t offset = PullOperand(OPERAND_RELATIVE);
		unsigned int result = AllocateRegister();
		// 0F BE is MOVSX from a byte. Reading the byte at the word's own address gives its low
		// byte, because x86 is little-endian.
		m_Assembler.WriteByte(0x0F);
		m_Assembler.WriteOpRegRm(Reg(result), ContextAddress(offset), 0xBE);
		PushRegister(result);
		break;
	}
	case OPERAND_REGISTER:
	{
		unsigned int source = PullOperand(OPERAND_REGISTER);
		CAddress sourceAddress = ByteRegAddress(source);
		// The source is already pulled, so if it is still on the stack another operand depends on
		// it and the result needs a register of its own. Otherwise it is extended in place.
		unsigned int result = IsRegisterOnStack(source) ? AllocateRegister() : source;
		m_Assembler.WriteByte(0x0F);
		m_Assembler.WriteOpRegRm(Reg(result), sourceAddress, 0xBE);
		PushRegister(result);
		break;
	}
	default:
		throw std::exception();
	}
}

void CCodeGen::SignExt16()
{
	switch(KindAt(0))
	{
	case OPERAND_CONSTANT:
		PushConstant(static_cast<uint32_t>(static_cast<int16_t>(PullOperand(OPERAND_CONSTANT))));
		break;
	case OPERAND_RELATIVE:
		ReduceToRegister();
		SignExt16();
		break;
	case OPERAND_REGISTER:
	{
		unsigned int source = PullOperand(OPERAND_REGISTER);
		unsigned int result = IsRegisterOnStack(source) ? AllocateRegister() : source;
		m_Assembler.WriteByte(0x0F);
		// 0F BF is MOVSX from a 16-bit source, so the old upper half of the register does not
		// affect the result.
		m_Assembler.WriteOpRegRm(Reg(result), RegAddress(source), 0xBF);
		PushRegister(result);
		break;
	}
	default:
		throw std::exception();
	}
}

// Emits the same count that LeadingSignBits folds: 0x00000001 gives 30, while 0 and 0xFFFFFFFF
// give 31.
void CCodeGen::LeadingSignBitCount()
{
	unsigned int result = 0;
	switch(KindAt(0))
	{
	case OPERAND_CONSTANT:
		PushConstant(LeadingSignBits(PullOperand(OPERAND_CONSTANT)));
		return;
	case OPERAND_RELATIVE:
		result = AllocateRegister();
		LoadRelativeInRegister(PullOperand(OPERAND_RELATIVE), result);
		break;
	case OPERAND_REGISTER:
		result = PrepareRegisterForWrite(PullOperand(OPERAND_REGISTER));
		break;
	default:
		throw std::exception();
	}

	CX86Assembler::LABEL allEqual = m_Assembler.CreateLabel();
	CX86Assembler::LABEL positive = m_Assembler.CreateLabel();
	CX86Assembler::LABEL done = m_Assembler.CreateLabel();
	CAddress resultAddress = RegAddress(result);

	// 0 and 0xFFFFFFFF must branch off before the bit scan. BSR leaves no defined result for a
	// zero source, and inverting 0xFFFFFFFF would produce just that.
	m_Assembler.CmpRmImm(resultAddress, 0xFFFFFFFF);
	m_Assembler.JeLabel(allEqual);
	EmitTestRegReg(result, result);
	m_Assembler.JeLabel(allEqual);
	// JE leaves the flags alone, so this still reads the sign from the TEST. Negative values are
	// inverted, so that the scan finds the first bit that differs from the sign.
	m_Assembler.JnsLabel(positive);
	m_Assembler.WriteOpDigitRm(resultAddress, 0xF7, 2);
	m_Assembler.BindLabel(positive);
	m_Assembler.WriteByte(0x0F);
	// 0F BD is BSR, which yields the index of the highest set bit. The NEG and ADD that follow
	// turn it into 30 - index, so an index of 15 gives 15.
	m_Assembler.WriteOpRegRm(Reg(result), resultAddress, 0xBD);
	m_Assembler.WriteOpDigitRm(resultAddress, 0xF7, 3);
	m_Assembler.AddRmImm(resultAddress, 30);
	m_Assembler.JmpLabel(done);
	m_Assembler.BindLabel(allEqual);
	m_Assembler.MovRegImm(Reg(result), 31);
	m_Assembler.BindLabel(done);
	m_Assembler.ResolveLabelReferences();

	PushRegister(result);
}

// Shifts

void CCodeGen::ShiftConst(uint8_t digit, uint8_t amount)
{
	switch(KindAt(0))
	{
	case OPERAND_REGISTER:
	{
		unsigned int result = PrepareRegisterForWrite(PullOperand(OPERAND_REGISTER));
		EmitShiftImm(digit, RegAddress(result), amount);
		PushRegister(result);
		break;
	}
	case OPERAND_CONSTANT:
		PushConstant(FoldShift(digit, PullOperand(OPERAND_CONSTANT), amount));
		break;
	case OPERAND_RELATIVE:
		// A context word is loaded into a register first, and the public method then comes back
		// here with the register case.
		switch(digit)
		{
		case SHIFT_LEFT:
			ReduceAndCall(&CCodeGen::ShlConst, amount);
			break;
		case SHIFT_RIGHT_LOGICAL:
			ReduceAndCall(&CCodeGen::SrlConst, amount);
			break;
		default:
			ReduceAndCall(&CCodeGen::SraConst, amount);
			break;
		}
		break;
	default:
		throw std::exception();
	}
}

void CCodeGen::ReduceAndCall(void (CCodeGen::*operation)(uint8_t), uint8_t amount)
{
	uint32_t offset = PullOperand(OPERAND_RELATIVE);
	unsigned int registerIndex = AllocateRegister();
	LoadRelativeInRegister(offset, registerIndex);
	PushRegister(registerIndex);
	(this->*operation)(amount);
}

void CCodeGen::ShlConst(uint8_t amount)
{
	ShiftConst(SHIFT_LEFT, amount);
}

void CCodeGen::SrlConst(uint8_t amount)
{
	ShiftConst(SHIFT_RIGHT_LOGICAL, amount);
}

void CCodeGen::SraConst(uint8_t amount)
{
	ShiftConst(SHIFT_RIGHT_ARITHMETIC, amount);
}

// A constant count becomes a constant shift or a fold. A count in the context has to go through
// CL, so ECX must be available; a count already in a register is rejected.
void CCodeGen::ShiftVariable(uint8_t digit)
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	if(t == OPERAND_CONSTANT)
	{
		uint32_t amount = PullOperand(OPERAND_CONSTANT);
		if(s == OPERAND_CONSTANT)
		{
			PushConstant(FoldShift(digit, PullOperand(OPERAND_CONSTANT), amount));
			return;
		}
		if(s == OPERAND_RELATIVE)
		{
			PushRelative(PullOperand(OPERAND_RELATIVE));
		}
		// Cutting the count to 8 bits is harmless because a shift looks at its low five bits only:
		// 0x101 shifts by 1 either way.
		ShiftConst(digit, static_cast<uint8_t>(amount));
		return;
	}
	if(t != OPERAND_RELATIVE || (s != OPERAND_RELATIVE && s != OPERAND_CONSTANT && s != OPERAND_REGISTER))
	{
		throw std::exception();
	}
	const unsigned int ecxIndex = 1;
	uint32_t countOffset = PullOperand(OPERAND_RELATIVE);
	uint32_t valueKind = 0, value = 0;
	PullAny(valueKind, value);
	// True when the value to shift is the sole user of ECX. It can then be moved elsewhere, while
	// any other use of ECX makes the method throw.
	bool valueInEcx = (valueKind == OPERAND_REGISTER && value == ecxIndex && !IsRegisterOnStack(ecxIndex));
	if(IsRegisterAllocated(ecxIndex) && !valueInEcx)
	{
		throw std::runtime_error("Needed registers are allocated.");
	}
	// Claimed before the result register is chosen, so that the allocator cannot hand out ECX for
	// it.
	ClaimRegister(ecxIndex);
	unsigned int result = 0;
	if(valueInEcx)
	{
		result = AllocateRegister();
		// Must come before the count is loaded, which overwrites ECX.
		CopyRegister(result, ecxIndex);
	}
	else
	{
		result = (valueKind == OPERAND_REGISTER) ? PrepareRegisterForWrite(value)
		                                         : LoadOperandInNewRegister(valueKind, value);
	}
	LoadRelativeInRegister(countOffset, ecxIndex);
	EmitShiftCl(digit, RegAddress(result));
	FreeRegister(ecxIndex);
	PushRegister(result);
}

void CCodeGen::Shl()
{
	ShiftVariable(SHIFT_LEFT);
}

void CCodeGen::Srl()
{
	ShiftVariable(SHIFT_RIGHT_LOGICAL);
}

void CCodeGen::Sra()
{
	ShiftVariable(SHIFT_RIGHT_ARITHMETIC);
}

// Multiply and divide

void CCodeGen::MultCommon(RmEmitter multiply, bool isSigned)
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	if(s == OPERAND_CONSTANT && t == OPERAND_CONSTANT)
	{
		uint32_t topValue = PullOperand(OPERAND_CONSTANT);
		uint32_t secondValue = PullOperand(OPERAND_CONSTANT);
		// The signedness shows in the high word: 0xFFFFFFFF times 2 gives 0x00000001:0xFFFFFFFE
		// unsigned but 0xFFFFFFFF:0xFFFFFFFE signed. Widening to 64 bits before multiplying keeps
		// the product from overflowing.
		uint64_t product = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(secondValue)) *
		                                                    static_cast<int32_t>(topValue))
		                            : static_cast<uint64_t>(secondValue) * topValue;
		PushConstant(static_cast<uint32_t>(product >> 32));
		PushConstant(static_cast<uint32_t>(product));
		return;
	}
	bool relativeAndConstant =
	    (s == OPERAND_RELATIVE && t == OPERAND_CONSTANT) || (s == OPERAND_CONSTANT && t == OPERAND_RELATIVE);
	bool bothRelative = (s == OPERAND_RELATIVE && t == OPERAND_RELATIVE);
	if(!relativeAndConstant && !bothRelative)
	{
		throw std::exception();
	}
	const unsigned int eaxIndex = 0;
	const unsigned int edxIndex = 2;
	// The one-operand MUL and IMUL take one factor from EAX and write the product to EDX:EAX, so
	// neither register may hold a live value.
	if(IsRegisterAllocated(eaxIndex) || IsRegisterAllocated(edxIndex))
	{
		throw std::runtime_error("Needed registers are allocated.");
	}
	ClaimRegister(eaxIndex);
	ClaimRegister(edxIndex);
	uint32_t topValue = 0, secondValue = 0;
	PullAny(t, topValue);
	PullAny(s, secondValue);
	if(relativeAndConstant)
	{
		uint32_t offset = (s == OPERAND_RELATIVE) ? secondValue : topValue;
		uint32_t constant = (s == OPERAND_RELATIVE) ? topValue : secondValue;
		LoadRelativeInRegister(offset, eaxIndex);
		// This form of multiply takes no immediate. EDX can carry the constant without costing
		// another register, because the high word replaces it anyway.
		LoadConstantInRegister(constant, edxIndex);
		(m_Assembler.*multiply)(RegAddress(edxIndex));
	}
	else
	{
		LoadRelativeInRegister(secondValue, eaxIndex);
		(m_Assembler.*multiply)(ContextAddress(topValue));
	}
	PushRegister(edxIndex);
	PushRegister(eaxIndex);
}

void CCodeGen::MultUnsigned()
{
	MultCommon(&CX86Assembler::MulRm, false);
}

void CCodeGen::MultSigned()
{
	MultCommon(&CX86Assembler::ImulRm, true);
}

// The second operand is divided by the top one. The remainder is pushed first and the quotient
// lies on top, in the folded and the emitted path alike.
void CCodeGen::DivCommon(RmEmitter divide, bool isSigned)
{
	uint32_t t = KindAt(0);
	uint32_t s = KindAt(1);
	if(s == OPERAND_CONSTANT && t == OPERAND_CONSTANT)
	{
		uint32_t divisor = PullOperand(OPERAND_CONSTANT);
		uint32_t dividend = PullOperand(OPERAND_CONSTANT);
		// Mirrors the run-time guard below: a zero divisor divides by 1 and
		// INT_MIN / -1 wraps, so folding never traps the host either.
		if(divisor == 0)
		{
			divisor = 1;
		}
		uint32_t quotient = 0;
		uint32_t remainder = 0;
		if(isSigned)
		{
			if(dividend == 0x80000000 && divisor == 0xFFFFFFFF)
			{
				quotient = 0x80000000;
				remainder = 0;
			}
			else
			{
				// C++ division truncates toward zero like IDIV, so -7 / 2 gives quotient -3 and
				// remainder -1 on both paths.
				quotient = static_cast<uint32_t>(static_cast<int32_t>(dividend) / static_cast<int32_t>(divisor));
				remainder = static_cast<uint32_t>(static_cast<int32_t>(dividend) % static_cast<int32_t>(divisor));
			}
		}
		else
		{
			quotient = dividend / divisor;
			remainder = dividend % divisor;
		}
		PushConstant(remainder);
		PushConstant(quotient);
		return;
	}
	bool supported = (s == OPERAND_RELATIVE && t == OPERAND_CONSTANT) ||
	                 (s == OPERAND_CONSTANT && t == OPERAND_RELATIVE) ||
	                 (s == OPERAND_RELATIVE && t == OPERAND_RELATIVE);
	if(!supported)
	{
		throw std::exception();
	}
	const unsigned int eaxIndex = 0;
	const unsigned int edxIndex = 2;
	if(IsRegisterAllocated(eaxIndex) || IsRegisterAllocated(edxIndex))
	{
		throw std::runtime_error("Needed registers are allocated.");
	}
	// Both are claimed before a divisor or scratch register is allocated, since the divide reads
	// EDX:EAX and overwrites both.
	ClaimRegister(eaxIndex);
	ClaimRegister(edxIndex);
	uint32_t topValue = 0, secondValue = 0;
	PullAny(t, topValue);
	PullAny(s, secondValue);
	LoadOperandInRegister(s, secondValue, eaxIndex);

	// Fills EDX with the upper half of the dividend: copies of EAX's sign for IDIV, zero for DIV.
	// It has to run once EAX holds its final dividend and just before the divide.
	auto extend = [&]()
	{
		if(isSigned)
		{
			m_Assembler.Cdq();
		}
		else
		{
			EmitXorRegReg(edxIndex);
		}
	};

	if(t == OPERAND_CONSTANT)
	{
		if(isSigned && topValue == 0xFFFFFFFF)
		{
			// Dividing by -1 is a negation; IDIV would fault on INT_MIN.
			m_Assembler.WriteOpDigitRm(RegAddress(eaxIndex), 0xF7, 3);
			EmitXorRegReg(edxIndex);
		}
		else
		{
			unsigned int divisor = AllocateRegister();
			// The divide has no immediate form, so the constant needs a register. A zero becomes
			// 1, which gives the dividend as quotient and 0 as remainder, as in the fold.
			LoadConstantInRegister(topValue == 0 ? 1 : topValue, divisor);
			extend();
			(m_Assembler.*divide)(RegAddress(divisor));
			FreeRegister(divisor);
		}
	}
	else
	{
		unsigned int divisor = AllocateRegister();
		LoadRelativeInRegister(topValue, divisor);
		CAddress divisorAddress = RegAddress(divisor);
		// The host's divide faults where the guest's does not: a zero
		// divisor becomes 1 (CMP r, 1 borrows only for 0), and INT_MIN / -1
		// divides by 1 instead, which gives the wrapped quotient.
		m_Assembler.CmpRmImm(divisorAddress, 1);
		// Adds the borrow from the compare: 0 becomes 1, while 5 stays 5.
		m_Assembler.AdcRmImm(divisorAddress, 0);
		// The overflow needs a dividend of 0x80000000, so the check is left out when the dividend
		// is a constant with another value.
		if(isSigned && !(s == OPERAND_CONSTANT && secondValue != 0x80000000))
		{
			unsigned int scratch = AllocateRegister();
			CAddress scratchAddress = RegAddress(scratch);
			CopyRegister(scratch, divisor);
			// The scratch register becomes 0 only for a divisor of -1, and EAX becomes 0 only for
			// INT_MIN once its top bit is flipped. Their OR is therefore 0 only when both hold.
			m_Assembler.AddRmImm(scratchAddress, 1);
			m_Assembler.XorRmImm(RegAddress(eaxIndex), 0x80000000);
			m_Assembler.OrRegRm(Reg(scratch), RegAddress(eaxIndex));
			// Flipping the bit again restores the dividend. It also overwrites the flags of the
			// OR, so the scratch register is tested afresh below.
			m_Assembler.XorRmImm(RegAddress(eaxIndex), 0x80000000);
			EmitTestRegReg(scratch, scratch);
			// MOV leaves the flags alone, so the result of the TEST survives until the conditional
			// move. Clearing and incrementing the register instead would destroy it.
			m_Assembler.MovRegImm(Reg(scratch), 1);
			m_Assembler.WriteByte(0x0F);
			// 0F 44 is CMOVE: the divisor becomes 1 when the zero flag is set and keeps its value
			// otherwise. INT_MIN / 1 then gives 0x80000000 with remainder 0, like the fold.
			m_Assembler.WriteOpRegRm(Reg(divisor), scratchAddress, 0x44);
			FreeRegister(scratch);
		}
		extend();
		(m_Assembler.*divide)(divisorAddress);
		FreeRegister(divisor);
	}
	// EAX and EDX stay claimed, as they now belong to the two pushed results.
	PushRegister(edxIndex);
	PushRegister(eaxIndex);
}

void CCodeGen::DivUnsigned()
{
	DivCommon(&CX86Assembler::DivRm, false);
}

void CCodeGen::DivSigned()
{
	DivCommon(&CX86Assembler::IdivRm, true);
}
