/*
 * Turns calls such as AddRegRm into IA-32 machine code, sent out byte by byte through the write
 * callback. A caller builds an operand with one of the Make functions and passes it to an
 * instruction method, which usually hands it with an opcode to a few shared writers; these put out
 * opcode, ModRM byte, SIB byte, displacement and immediate in that order. Jumps go out with a
 * blank one-byte displacement and leave an entry in m_labelReferences. Resolving fills those bytes
 * in through the write-at callback, so it has to come after both the jumps and BindLabel.
 */
#include "codegen/X86Assembler.h"
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

// Tells whether the processor can rebuild the 32-bit value by sign-extending its low byte.
// 0xFFFFFFF0 is -16 and fits; 0x80 is +128 and doesn't, since its byte would come back as -128.
static bool FitsInInt8(uint32_t value)
{
	auto signedValue = static_cast<int32_t>(value);
	return signedValue >= -128 && signedValue <= 127;
}

// Clears both bytes whole, because the Make functions set just the fields they need and the
// bit-fields have no initial value of their own.
CX86Assembler::CAddress::CAddress()
{
	ModRm.nByte = 0;
	sib.byteValue = 0;
}

void CX86Assembler::CAddress::Write(const WriteFunctionType& write) const
{
	write(ModRm.nByte);
	// Outside the register form, nRM 4 doesn't name a register but announces a SIB byte. With nMod
	// 3 it is plainly register 4, and nothing may follow.
	if(ModRm.nMod != 3 && ModRm.nRM == 4)
	{
		write(sib.byteValue);
	}
	// nMod decides the displacement size: one byte for 1, four for 2. For 0 and 3 nOffset is
	// ignored.
	if(ModRm.nMod == 1)
	{
		write(static_cast<uint8_t>(nOffset));
	}
	else if(ModRm.nMod == 2)
	{
		// Lowest byte first, as the processor reads it: 0x12345678 goes out as 78 56 34 12.
		for(unsigned int i = 0; i < 4; i++)
		{
			write(static_cast<uint8_t>(nOffset >> (i * 8)));
		}
	}
}

CX86Assembler::CX86Assembler(const WriteFunctionType& write, const WriteAtFunctionType& writeAt,
                             const TellFunctionType& tell)
    : m_writeFunction(write)
    , m_writeAtFunction(writeAt)
    , m_tellFunction(tell)
{
}

CX86Assembler::CAddress CX86Assembler::MakeRegisterAddress(REGISTER registerId)
{
	CAddress address;
	address.ModRm.nMod = 3;
	address.ModRm.nRM = registerId;
	return address;
}

CX86Assembler::CAddress CX86Assembler::MakeXmmRegisterAddress(XMMREGISTER registerId)
{
	CAddress address;
	address.ModRm.nMod = 3;
	address.ModRm.nRM = registerId;
	return address;
}

CX86Assembler::CAddress CX86Assembler::MakeByteRegisterAddress(REGISTER registerId)
{
	// In byte instructions the numbers 4 to 7 mean AH, CH, DH and BH, not the low bytes of rSP to
	// rDI, so they are refused rather than encoded as the wrong register.
	if(registerId > rBX)
	{
		throw std::runtime_error("Unsupported byte register index.");
	}
	return MakeRegisterAddress(registerId);
}

CX86Assembler::CAddress CX86Assembler::MakeIndRegOffAddress(REGISTER base, uint32_t offset)
{
	CAddress address;
	// Even a zero offset gets a displacement byte. That keeps rBP usable as a base, since nMod 0
	// with nRM 5 would mean an absolute address. rBP with offset 0xFFFFFFFC gives nMod 1 and the
	// single byte FC.
	address.ModRm.nMod = FitsInInt8(offset) ? 1 : 2;
	address.ModRm.nRM = base;
	address.nOffset = offset;
	// rSP shares its number with the SIB marker, so it can be a base only through a SIB byte,
	// where index 4 stands for no index. rSP plus 8 with register field 0 becomes 44 24 08.
	if(base == rSP)
	{
		address.ModRm.nRM = 4;
		address.sib.base = rSP;
		address.sib.index = 4;
		address.sib.scale = 0;
	}
	return address;
}

// The scale is a power of two, not a factor, and has two bits: 0 to 3 multiply the index by 1, 2,
// 4 or 8. Base rAX, index rCX and scale 2 give the SIB byte 0x88, that is rAX + rCX * 4. No
// displacement is written.
CX86Assembler::CAddress CX86Assembler::MakeBaseIndexScaleAddress(REGISTER base, REGISTER index, uint8_t scale)
{
	CAddress address;
	address.ModRm.nMod = 0;
	address.ModRm.nRM = 4;
	address.sib.base = base;
	address.sib.index = index;
	address.sib.scale = scale;
	return address;
}

CX86Assembler::LABEL CX86Assembler::CreateLabel()
{
	return m_nextLabelId++;
}

void CX86Assembler::BindLabel(LABEL label)
{
	// The label marks the next byte to be written. Binding it again moves it, which affects
	// references not yet resolved.
	m_labels[label] = m_tellFunction();
}

void CX86Assembler::ResolveLabelReferences()
{
	ResolveSelectedReferences([](LABEL) { return true; });
}

void CX86Assembler::ResolveLabelReferences(const std::vector<LABEL>& labels)
{
	// Listed labels that no pending jump uses are passed over, and an empty list resolves nothing.
	ResolveSelectedReferences([&labels](LABEL label)
	                          { return std::find(labels.begin(), labels.end(), label) != labels.end(); });
}

// Works in three passes: compute the patches, write them, then drop the references they settled.
// The selector must give the same answer for a label in the first and last pass, or a reference
// would be dropped unpatched.
template <typename Selector> void CX86Assembler::ResolveSelectedReferences(const Selector& isSelected)
{
	// Check every reference before patching any, so a failure leaves the
	// output as it was.
	std::vector<std::pair<uint32_t, uint8_t>> patches;
	patches.reserve(m_labelReferences.size());
	for(const auto& reference : m_labelReferences)
	{
		if(!isSelected(reference.first))
		{
			continue;
		}
		auto label = m_labels.find(reference.first);
		// An unbound label is an error only when a selected jump refers to it.
		if(label == m_labels.end())
		{
			throw std::runtime_error("Invalid label.");
		}
		// The processor counts from the end of the displacement field. With the field at position
		// 11 and the label at 20 the result is 20 - 11 - 1 = 8; a label at 10 gives -2. The 64-bit
		// signed type keeps backward jumps from wrapping.
		int64_t displacement = static_cast<int64_t>(label->second) - static_cast<int64_t>(reference.second.position) -
		                       static_cast<int64_t>(reference.second.size);
		// Jumps have the short form only, so a target further away can't be encoded. Throwing here
		// leaves the references pending.
		if(displacement < -128 || displacement > 127)
		{
			throw std::runtime_error("Label reference too small.");
		}
		patches.emplace_back(reference.second.position, static_cast<uint8_t>(displacement));
	}
	for(const auto& patch : patches)
	{
		m_writeAtFunction(patch.first, patch.second);
	}
	// Settled references go, so that a later call doesn't patch them again. The bound positions
	// stay in m_labels, and later jumps back to them can still be resolved.
	for(auto reference = m_labelReferences.begin(); reference != m_labelReferences.end();)
	{
		reference = isSelected(reference->first) ? m_labelReferences.erase(reference) : std::next(reference);
	}
}

void CX86Assembler::WriteByte(uint8_t value)
{
	m_writeFunction(value);
}

void CX86Assembler::WriteDWord(uint32_t value)
{
	for(unsigned int i = 0; i < 4; i++)
	{
		m_writeFunction(static_cast<uint8_t>(value >> (i * 8)));
	}
}

// The ModRM register field holds either a register number or a digit that extends the opcode; both
// arrive here as digit. It is set on a copy, so callers can reuse their address. Any immediate
// must be written after this returns.
void CX86Assembler::WriteOpDigitRm(const CAddress& address, uint8_t opcode, uint8_t digit)
{
	CAddress withDigit = address;
	withDigit.ModRm.nFnReg = digit;
	m_writeFunction(opcode);
	withDigit.Write(m_writeFunction);
}

void CX86Assembler::WriteOpRegRm(REGISTER registerId, const CAddress& address, uint8_t opcode)
{
	WriteOpDigitRm(address, opcode, static_cast<uint8_t>(registerId));
}

void CX86Assembler::WriteOp80DigitRmImm8(const CAddress& address, uint8_t digit, uint8_t imm8)
{
	WriteOpDigitRm(address, 0x80, digit);
	m_writeFunction(imm8);
}

// Picks the shorter encoding where it means the same. 0x83 sign-extends its byte, so 0xFFFFFFFF
// needs just FF, while 0x80 has to take the four-byte form of 0x81. Adding 8 to rSP gives 83 C4
// 08.
void CX86Assembler::WriteAluOpRmImm(const CAddress& address, uint8_t digit, uint32_t imm)
{
	if(FitsInInt8(imm))
	{
		WriteOpDigitRm(address, 0x83, digit);
		m_writeFunction(static_cast<uint8_t>(imm));
	}
	else
	{
		WriteOpDigitRm(address, 0x81, digit);
		WriteDWord(imm);
	}
}

void CX86Assembler::WriteXmmOpRegRm(XMMREGISTER registerId, const CAddress& address, uint8_t opcode)
{
	WriteOpDigitRm(address, opcode, static_cast<uint8_t>(registerId));
}

// The shifted register sits in the r/m field here, as the digit takes up the register field.
void CX86Assembler::WriteXmmShiftOp(uint8_t opcode, uint8_t digit, XMMREGISTER registerId)
{
	WriteOpDigitRm(MakeXmmRegisterAddress(registerId), opcode, digit);
}

void CX86Assembler::WriteJump(uint8_t opcode, LABEL label)
{
	m_writeFunction(opcode);
	LABELREF reference;
	// Taken after the opcode and before the placeholder, so that the position is that of the byte
	// to patch.
	reference.position = m_tellFunction();
	reference.size = 1;
	m_labelReferences.insert(std::make_pair(label, reference));
	m_writeFunction(0);
}

// A prefix of 0 means none. Otherwise it must come before 0x0F, because it is part of what selects
// the instruction. AddssXmmRm on xMM1 with register xMM2 gives F3 0F 58 CA.
void CX86Assembler::WriteSsePrefixed(uint8_t prefix, XMMREGISTER registerId, const CAddress& address, uint8_t opcode)
{
	if(prefix != 0)
	{
		m_writeFunction(prefix);
	}
	m_writeFunction(0x0F);
	WriteXmmOpRegRm(registerId, address, opcode);
}

// The amount is an immediate and therefore comes last: PsllwXmmImm8 on xMM3 by 4 gives 66 0F 71 F3
// 04.
void CX86Assembler::WriteSseShift(uint8_t opcode, uint8_t digit, XMMREGISTER registerId, uint8_t amount)
{
	m_writeFunction(0x66);
	m_writeFunction(0x0F);
	WriteXmmShiftOp(opcode, digit, registerId);
	m_writeFunction(amount);
}

// General-purpose instructions

void CX86Assembler::AdcRegRm(REGISTER registerId, const CAddress& address)
{
	// In the RegRm arithmetic methods the register is the left operand and, except for compare,
	// receives the result. Their opcodes are the digit of the matching RmImm method times 8, plus
	// 3: for adc, 2 * 8 + 3 = 0x13.
	WriteOpRegRm(registerId, address, 0x13);
}

void CX86Assembler::AdcRmImm(const CAddress& address, uint32_t imm)
{
	// Opcodes 0x81 and 0x83 serve eight operations, and the digit alone tells them apart. A wrong
	// digit still encodes a valid but different instruction.
	WriteAluOpRmImm(address, 2, imm);
}

void CX86Assembler::AddRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x03);
}

void CX86Assembler::AddRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 0, imm);
}

void CX86Assembler::AndRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x23);
}

void CX86Assembler::AndRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 4, imm);
}

void CX86Assembler::CmpRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x3B);
}

void CX86Assembler::CmpRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 7, imm);
}

void CX86Assembler::OrRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x0B);
}

void CX86Assembler::OrRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 1, imm);
}

void CX86Assembler::SbbRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x1B);
}

void CX86Assembler::SbbRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 3, imm);
}

void CX86Assembler::SubRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x2B);
}

void CX86Assembler::SubRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 5, imm);
}

void CX86Assembler::XorRegRm(REGISTER registerId, const CAddress& address)
{
	WriteOpRegRm(registerId, address, 0x33);
}

void CX86Assembler::XorRmImm(const CAddress& address, uint32_t imm)
{
	WriteAluOpRmImm(address, 6, imm);
}

// Copies the sign of rAX through rDX, which IdivRm needs beforehand because it divides the 64-bit
// pair rDX:rAX.
void CX86Assembler::Cdq()
{
	m_writeFunction(0x99);
}

// Unsigned division of rDX:rAX, leaving the quotient in rAX and the remainder in rDX. For a 32-bit
// dividend rDX must be zero first.
void CX86Assembler::DivRm(const CAddress& address)
{
	WriteOpDigitRm(address, 0xF7, 6);
}

void CX86Assembler::IdivRm(const CAddress& address)
{
	WriteOpDigitRm(address, 0xF7, 7);
}

// The one-operand form: rAX is the other factor, and the 64-bit signed product overwrites rDX:rAX.
void CX86Assembler::ImulRm(const CAddress& address)
{
	WriteOpDigitRm(address, 0xF7, 5);
}

void CX86Assembler::MulRm(const CAddress& address)
{
	WriteOpDigitRm(address, 0xF7, 4);
}

void CX86Assembler::MovRegImm(REGISTER registerId, uint32_t imm)
{
	// The register number is part of the opcode, so there is no ModRM byte: rDI gives 0xBF. Flags
	// stay as they were, so this can stand between a compare and its jump.
	m_writeFunction(static_cast<uint8_t>(0xB8 + registerId));
	WriteDWord(imm);
}

void CX86Assembler::MovzxRegRm8(REGISTER registerId, const CAddress& address)
{
	m_writeFunction(0x0F);
	WriteOpRegRm(registerId, address, 0xB6);
}

void CX86Assembler::PushReg(REGISTER registerId)
{
	m_writeFunction(static_cast<uint8_t>(0x50 + registerId));
}

// Stores 1 if the carry flag is set (unsigned below), else 0, in one byte. The rest of a register
// keeps its old bits, so widen the result with MovzxRegRm8. The processor ignores the digit.
void CX86Assembler::SetbRm8(const CAddress& address)
{
	m_writeFunction(0x0F);
	WriteOpDigitRm(address, 0x92, 0);
}

void CX86Assembler::SeteRm8(const CAddress& address)
{
	m_writeFunction(0x0F);
	WriteOpDigitRm(address, 0x94, 0);
}

void CX86Assembler::SetlRm8(const CAddress& address)
{
	m_writeFunction(0x0F);
	WriteOpDigitRm(address, 0x9C, 0);
}

void CX86Assembler::ShlRmImm8(const CAddress& address, uint8_t amount)
{
	WriteOpDigitRm(address, 0xC1, 4);
	m_writeFunction(amount);
}

// Shifts the operand left and fills the freed low bits from the top of registerId, which itself
// stays unchanged.
void CX86Assembler::ShldRmRegImm8(const CAddress& address, REGISTER registerId, uint8_t amount)
{
	m_writeFunction(0x0F);
	WriteOpRegRm(registerId, address, 0xA4);
	m_writeFunction(amount);
}

void CX86Assembler::TestRm8Reg8(const CAddress& address, REGISTER registerId)
{
	// The same limit as in MakeByteRegisterAddress, repeated because this register doesn't pass
	// through an address.
	if(registerId > rBX)
	{
		throw std::runtime_error("Unsupported byte register index.");
	}
	WriteOpRegRm(registerId, address, 0x84);
}

void CX86Assembler::TestRmImm(const CAddress& address, uint32_t imm)
{
	// Test has no sign-extended byte form, so WriteAluOpRmImm can't serve it and four immediate
	// bytes follow even for small values.
	WriteOpDigitRm(address, 0xF7, 0);
	WriteDWord(imm);
}

// Ja, Jae and Jb judge an unsigned comparison; they read the carry flag, and Ja the zero flag as
// well.
void CX86Assembler::JaLabel(LABEL label)
{
	WriteJump(0x77, label);
}

void CX86Assembler::JaeLabel(LABEL label)
{
	WriteJump(0x73, label);
}

void CX86Assembler::JbLabel(LABEL label)
{
	WriteJump(0x72, label);
}

void CX86Assembler::JeLabel(LABEL label)
{
	WriteJump(0x74, label);
}

void CX86Assembler::JmpLabel(LABEL label)
{
	WriteJump(0xEB, label);
}

void CX86Assembler::JneLabel(LABEL label)
{
	WriteJump(0x75, label);
}

void CX86Assembler::JnoLabel(LABEL label)
{
	WriteJump(0x71, label);
}

void CX86Assembler::JnsLabel(LABEL label)
{
	WriteJump(0x79, label);
}

// SSE and SSE2

#define SSE_XMM_RM(name, prefix, opcode)                                                                               \
	void CX86Assembler::name(XMMREGISTER registerId, const CAddress& address)                                          \
	{                                                                                                                  \
		WriteSsePrefixed(prefix, registerId, address, opcode);                                                         \
	}

// For the arithmetic entries, 0xF3 works on one float, 0x00 on four packed floats and 0x66 on
// packed integers. The prefix can be the sole difference: 0x5B converts integers to floats without
// one and floats to integers, truncating, with 0xF3.
SSE_XMM_RM(AddssXmmRm, 0xF3, 0x58)
SSE_XMM_RM(SubssXmmRm, 0xF3, 0x5C)
SSE_XMM_RM(MaxssXmmRm, 0xF3, 0x5F)
SSE_XMM_RM(MinssXmmRm, 0xF3, 0x5D)
SSE_XMM_RM(MulssXmmRm, 0xF3, 0x59)
SSE_XMM_RM(DivssXmmRm, 0xF3, 0x5E)
SSE_XMM_RM(RcpssXmmRm, 0xF3, 0x53)
SSE_XMM_RM(RsqrtssXmmRm, 0xF3, 0x52)
SSE_XMM_RM(SqrtssXmmRm, 0xF3, 0x51)
SSE_XMM_RM(PaddwXmmRm, 0x66, 0xFD)
SSE_XMM_RM(PandXmmRm, 0x66, 0xDB)
SSE_XMM_RM(PcmpeqdXmmRm, 0x66, 0x76)
SSE_XMM_RM(PcmpgtwXmmRm, 0x66, 0x65)
SSE_XMM_RM(PmaxswXmmRm, 0x66, 0xEE)
SSE_XMM_RM(PminswXmmRm, 0x66, 0xEA)
SSE_XMM_RM(PorXmmRm, 0x66, 0xEB)
SSE_XMM_RM(PsubbXmmRm, 0x66, 0xF8)
SSE_XMM_RM(PsubdXmmRm, 0x66, 0xFA)
SSE_XMM_RM(PunpcklbwXmmRm, 0x66, 0x60)
SSE_XMM_RM(PunpcklwdXmmRm, 0x66, 0x61)
SSE_XMM_RM(PunpckldqXmmRm, 0x66, 0x62)
SSE_XMM_RM(PunpckhbwXmmRm, 0x66, 0x68)
SSE_XMM_RM(PunpckhdqXmmRm, 0x66, 0x6A)
SSE_XMM_RM(PxorXmmRm, 0x66, 0xEF)
SSE_XMM_RM(AddpsXmmRm, 0x00, 0x58)
SSE_XMM_RM(DivpsXmmRm, 0x00, 0x5E)
SSE_XMM_RM(Cvtdq2psXmmRm, 0x00, 0x5B)
SSE_XMM_RM(Cvttps2dqXmmRm, 0xF3, 0x5B)
SSE_XMM_RM(MaxpsXmmRm, 0x00, 0x5F)
SSE_XMM_RM(MinpsXmmRm, 0x00, 0x5D)
SSE_XMM_RM(MulpsXmmRm, 0x00, 0x59)
SSE_XMM_RM(SubpsXmmRm, 0x00, 0x5C)

#undef SSE_XMM_RM

void CX86Assembler::CmpssXmmRmImm8(XMMREGISTER registerId, const CAddress& address, uint8_t predicate)
{
	WriteSsePrefixed(0xF3, registerId, address, 0xC2);
	m_writeFunction(predicate);
}

void CX86Assembler::MovdquRmXmm(const CAddress& address, XMMREGISTER registerId)
{
	// Opcode 0x7F is the store direction: the address is the destination, though the register
	// still goes in the register field. Memory needs no alignment.
	WriteSsePrefixed(0xF3, registerId, address, 0x7F);
}

void CX86Assembler::MovapsRmXmm(const CAddress& address, XMMREGISTER registerId)
{
	// Also a store, but the processor faults if a memory operand isn't 16-byte aligned.
	WriteSsePrefixed(0x00, registerId, address, 0x29);
}

void CX86Assembler::PsllwXmmImm8(XMMREGISTER registerId, uint8_t amount)
{
	// In these shifts 0x71 works on 16-bit lanes and 0x72 on 32-bit ones, while the digit picks
	// the kind: 6 left, 4 right keeping the sign, 2 right filling with zeros.
	WriteSseShift(0x71, 6, registerId, amount);
}

void CX86Assembler::PslldXmmImm8(XMMREGISTER registerId, uint8_t amount)
{
	WriteSseShift(0x72, 6, registerId, amount);
}

void CX86Assembler::PsrawXmmImm8(XMMREGISTER registerId, uint8_t amount)
{
	WriteSseShift(0x71, 4, registerId, amount);
}

void CX86Assembler::PsradXmmImm8(XMMREGISTER registerId, uint8_t amount)
{
	WriteSseShift(0x72, 4, registerId, amount);
}

void CX86Assembler::PsrlwXmmImm8(XMMREGISTER registerId, uint8_t amount)
{
	WriteSseShift(0x71, 2, registerId, amount);
}

void CX86Assembler::PsrldXmmImm8(XMMREGISTER registerId, uint8_t amount)
{
	WriteSseShift(0x72, 2, registerId, amount);
}
