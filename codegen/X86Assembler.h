/*
 * Declares an assembler that stores no code itself: finished bytes leave through callbacks, and
 * the object keeps just its label bookkeeping. Operands are CAddress values from the static Make
 * functions, independent of any assembler instance. For a forward jump, create a label, emit the
 * jump, bind the label at its target and then resolve; a backward jump binds first. Until
 * resolving, the jump bytes in the output are placeholders, so the code must not run before that.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Encodes IA-32 instructions (with the SSE and SSE2 forms the code generator
// needs) through three output callbacks, with 8-bit jump labels.
class CX86Assembler
{
public:
	// The values are the processor's own register numbers and go straight into instruction bits,
	// so neither the order nor the start at 0 may change.
	enum REGISTER
	{
		rAX = 0,
		rCX,
		rDX,
		rBX,
		rSP,
		rBP,
		rSI,
		rDI,
	};

	// Numbered as in the encoding too. These share the three-bit fields with the general
	// registers; the opcode decides which set is meant.
	enum XMMREGISTER
	{
		xMM0 = 0,
		xMM1,
		xMM2,
		xMM3,
		xMM4,
		xMM5,
		xMM6,
		xMM7,
	};

	typedef uint32_t LABEL;
	typedef std::function<void(uint8_t)> WriteFunctionType;
	// Takes a position, then the byte that replaces the one there. Positions are those reported by
	// the tell callback, so both must count from the same origin.
	typedef std::function<void(uint32_t, uint8_t)> WriteAtFunctionType;
	// Must give the position of the next byte to be written and advance by one for each byte; jump
	// distances are computed from it.
	typedef std::function<uint32_t()> TellFunctionType;

	// An operand in encoded form: a register, or memory given by registers and an offset. The
	// register field stays 0 until an instruction writer fills it in on its own copy.
	class CAddress
	{
	public:
		CAddress();

		bool nIsExtendedModRM = false;
		union MODRMBYTE
		{
			// Relies on the compiler placing the first bit-field in the lowest bits: nRM in bits 0
			// to 2, nFnReg in 3 to 5, nMod in 6 and 7. So nMod 3, nFnReg 1 and nRM 2 read back
			// through nByte as 0xCA.
			struct
			{
				uint8_t nRM : 3;
				uint8_t nFnReg : 3;
				uint8_t nMod : 2;
			};
			uint8_t nByte;
		} ModRm;
		// Goes out only when nMod isn't 3 and nRM is 4; otherwise its content has no effect. The
		// layout follows the same low-bits-first rule.
		union SIB
		{
			struct
			{
				uint8_t base : 3;
				uint8_t index : 3;
				uint8_t scale : 2;
			};
			uint8_t byteValue;
		} sib;
		// Holds the full 32-bit offset, with negative ones in two's complement. When nMod is 1
		// just the low byte is written, so nMod has to suit the value.
		uint32_t nOffset = 0;

		void Write(const WriteFunctionType& write) const;
	};

	CX86Assembler(const WriteFunctionType& write, const WriteAtFunctionType& writeAt, const TellFunctionType& tell);
	virtual ~CX86Assembler() = default;

	static CAddress MakeRegisterAddress(REGISTER registerId);
	static CAddress MakeXmmRegisterAddress(XMMREGISTER registerId);
	// Throws for registers above rBX, which have no low-byte form in this encoding.
	static CAddress MakeByteRegisterAddress(REGISTER registerId);
	static CAddress MakeIndRegOffAddress(REGISTER base, uint32_t offset);
	// Pass the scale as an exponent, 0 to 3, not as the factor 1 to 8.
	static CAddress MakeBaseIndexScaleAddress(REGISTER base, REGISTER index, uint8_t scale);

	// Gives out an id without a position. Jumps may use it at once, but it must be bound before
	// its references are resolved.
	LABEL CreateLabel();
	void BindLabel(LABEL label);
	// Throws if a pending jump has an unbound label or a target beyond the reach of a signed byte;
	// nothing is patched then.
	void ResolveLabelReferences();
	// Resolves only the references to the labels given, leaving the others
	// pending: a sequence with labels of its own can then sit inside an
	// if-block whose label is bound later.
	void ResolveLabelReferences(const std::vector<LABEL>& labels);

	// Low-level writers
	void WriteByte(uint8_t value);
	void WriteDWord(uint32_t value);
	// The writers from here on emit no 0x0F or prefix bytes. Instructions that need them have to
	// send them first.
	void WriteOpDigitRm(const CAddress& address, uint8_t opcode, uint8_t digit);
	void WriteOpRegRm(REGISTER registerId, const CAddress& address, uint8_t opcode);
	void WriteOp80DigitRmImm8(const CAddress& address, uint8_t digit, uint8_t imm8);
	void WriteAluOpRmImm(const CAddress& address, uint8_t digit, uint32_t imm);
	void WriteXmmOpRegRm(XMMREGISTER registerId, const CAddress& address, uint8_t opcode);
	void WriteXmmShiftOp(uint8_t opcode, uint8_t digit, XMMREGISTER registerId);

	// General-purpose instructions
	void AdcRegRm(REGISTER registerId, const CAddress& address);
	void AdcRmImm(const CAddress& address, uint32_t imm);
	void AddRegRm(REGISTER registerId, const CAddress& address);
	void AddRmImm(const CAddress& address, uint32_t imm);
	void AndRegRm(REGISTER registerId, const CAddress& address);
	void AndRmImm(const CAddress& address, uint32_t imm);
	void CmpRegRm(REGISTER registerId, const CAddress& address);
	void CmpRmImm(const CAddress& address, uint32_t imm);
	void OrRegRm(REGISTER registerId, const CAddress& address);
	void OrRmImm(const CAddress& address, uint32_t imm);
	void SbbRegRm(REGISTER registerId, const CAddress& address);
	void SbbRmImm(const CAddress& address, uint32_t imm);
	void SubRegRm(REGISTER registerId, const CAddress& address);
	void SubRmImm(const CAddress& address, uint32_t imm);
	void XorRegRm(REGISTER registerId, const CAddress& address);
	void XorRmImm(const CAddress& address, uint32_t imm);
	void Cdq();
	void DivRm(const CAddress& address);
	void IdivRm(const CAddress& address);
	void ImulRm(const CAddress& address);
	void MulRm(const CAddress& address);
	void MovRegImm(REGISTER registerId, uint32_t imm);
	void MovzxRegRm8(REGISTER registerId, const CAddress& address);
	void PushReg(REGISTER registerId);
	void SetbRm8(const CAddress& address);
	void SeteRm8(const CAddress& address);
	void SetlRm8(const CAddress& address);
	void ShlRmImm8(const CAddress& address, uint8_t amount);
	void ShldRmRegImm8(const CAddress& address, REGISTER registerId, uint8_t amount);
	void TestRm8Reg8(const CAddress& address, REGISTER registerId);
	void TestRmImm(const CAddress& address, uint32_t imm);
	void JaLabel(LABEL label);
	void JaeLabel(LABEL label);
	void JbLabel(LABEL label);
	void JeLabel(LABEL label);
	void JmpLabel(LABEL label);
	void JneLabel(LABEL label);
	void JnoLabel(LABEL label);
	void JnsLabel(LABEL label);

	// SSE and SSE2
	void AddssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void SubssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void MaxssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void MinssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void MulssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void DivssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void RcpssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void RsqrtssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void SqrtssXmmRm(XMMREGISTER registerId, const CAddress& address);
	void CmpssXmmRmImm8(XMMREGISTER registerId, const CAddress& address, uint8_t predicate);
	void MovdquRmXmm(const CAddress& address, XMMREGISTER registerId);
	void MovapsRmXmm(const CAddress& address, XMMREGISTER registerId);
	void PaddwXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PandXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PcmpeqdXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PcmpgtwXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PmaxswXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PminswXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PorXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PsubbXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PsubdXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PunpcklbwXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PunpcklwdXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PunpckldqXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PunpckhbwXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PunpckhdqXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PxorXmmRm(XMMREGISTER registerId, const CAddress& address);
	void PsllwXmmImm8(XMMREGISTER registerId, uint8_t amount);
	void PslldXmmImm8(XMMREGISTER registerId, uint8_t amount);
	void PsrawXmmImm8(XMMREGISTER registerId, uint8_t amount);
	void PsradXmmImm8(XMMREGISTER registerId, uint8_t amount);
	void PsrlwXmmImm8(XMMREGISTER registerId, uint8_t amount);
	void PsrldXmmImm8(XMMREGISTER registerId, uint8_t amount);
	void AddpsXmmRm(XMMREGISTER registerId, const CAddress& address);
	void DivpsXmmRm(XMMREGISTER registerId, const CAddress& address);
	void Cvtdq2psXmmRm(XMMREGISTER registerId, const CAddress& address);
	void Cvttps2dqXmmRm(XMMREGISTER registerId, const CAddress& address);
	void MaxpsXmmRm(XMMREGISTER registerId, const CAddress& address);
	void MinpsXmmRm(XMMREGISTER registerId, const CAddress& address);
	void MulpsXmmRm(XMMREGISTER registerId, const CAddress& address);
	void SubpsXmmRm(XMMREGISTER registerId, const CAddress& address);

private:
	// One pending jump: where its displacement lies and how wide it is. The label is the key in
	// m_labelReferences.
	struct LABELREF
	{
		uint32_t position;
		// In bytes. Added to position it gives the end of the jump, from which the distance is
		// measured.
		uint32_t size;
	};

	void WriteJump(uint8_t opcode, LABEL label);
	// Defined in the source file, so it can be instantiated only there; both public resolve
	// methods use it.
	template <typename Selector> void ResolveSelectedReferences(const Selector& isSelected);
	void WriteSsePrefixed(uint8_t prefix, XMMREGISTER registerId, const CAddress& address, uint8_t opcode);
	void WriteSseShift(uint8_t opcode, uint8_t digit, XMMREGISTER registerId, uint8_t amount);

	WriteFunctionType m_writeFunction;
	WriteAtFunctionType m_writeAtFunction;
	TellFunctionType m_tellFunction;
	// Positions of bound labels. Entries outlive resolving, so a label can be the target of later
	// jumps.
	std::map<LABEL, uint32_t> m_labels;
	// A multimap, since several jumps may aim at one label. An entry lives from the jump until it
	// is resolved.
	std::multimap<LABEL, LABELREF> m_labelReferences;
	// Starts at 1, so 0 isn't given out unless the counter wraps.
	LABEL m_nextLabelId = 1;
};
