/*
 * Encodes MIPS instructions into 32-bit words and stores them one after another from the target
 * pointer. Each emitter packs its operands through WriteImmediate or WriteSpecial, and both end in
 * WriteWord, which advances the cursor. A branch to a label goes out with a zero offset and is
 * recorded by word index, so labels may be marked before or after the branches that use them.
 * ResolveLabelReferences then fills the offsets in, and has to run before the code is executed.
 */
#include "mips/MIPSAssembler.h"
#include <stdexcept>
#include <string>

namespace
{
	// Primary opcodes, bits 26 to 31 of the word. SPECIAL and REGIMM select a second table through
	// another field.
	const uint32_t OPCODE_SPECIAL = 0x00;
	const uint32_t OPCODE_REGIMM = 0x01;
	const uint32_t OPCODE_BEQ = 0x04;
	const uint32_t OPCODE_BNE = 0x05;
	const uint32_t OPCODE_BLEZ = 0x06;
	const uint32_t OPCODE_ADDIU = 0x09;
	const uint32_t OPCODE_SLTI = 0x0A;
	const uint32_t OPCODE_SLTIU = 0x0B;
	const uint32_t OPCODE_LUI = 0x0F;
	const uint32_t OPCODE_DADDIU = 0x19;
	const uint32_t OPCODE_LW = 0x23;
	const uint32_t OPCODE_LHU = 0x25;

	// Bits 0 to 5 of a word whose primary opcode is SPECIAL.
	const uint32_t FUNCTION_SLL = 0x00;
	const uint32_t FUNCTION_SRA = 0x03;
	const uint32_t FUNCTION_MULT = 0x18;
	const uint32_t FUNCTION_ADDU = 0x21;
	const uint32_t FUNCTION_OR = 0x25;
	const uint32_t FUNCTION_SLTU = 0x2B;
	const uint32_t FUNCTION_DSRA32 = 0x3F;

	// REGIMM keeps its selector in the rt field, so BGEZ passes this where a register would go.
	const uint32_t REGIMM_BGEZ = 0x01;

	// Register numbers are cut to 5 bits so an oversized one can't spill into its neighbours.
	// ADDIU with rs 29, rt 29 and immediate 0xFFF0 gives 0x27BDFFF0.
	uint32_t ImmediateWord(uint32_t opcode, unsigned int rs, unsigned int rt, uint16_t immediate)
	{
		return (opcode << 26) | ((rs & 0x1F) << 21) | ((rt & 0x1F) << 16) | immediate;
	}
}

CMIPSAssembler::CMIPSAssembler(uint32_t* target)
    : m_start(target)
    , m_cursor(target)
{
}

CMIPSAssembler::~CMIPSAssembler()
{
	try
	{
		ResolveLabelReferences();
	}
	catch(...)
	{
		// A destructor must not throw; errors are reported by the explicit
		// resolve every user makes.
	}
}

CMIPSAssembler::LABEL CMIPSAssembler::CreateLabel()
{
	return LABEL{m_nextLabelId++};
}

// Marking a label again moves it: references look the position up only when they are resolved.
void CMIPSAssembler::MarkLabel(LABEL label)
{
	m_labels[label.id] = GetCursorIndex();
}

void CMIPSAssembler::ResolveLabelReferences()
{
	// The first error is kept and thrown after the loop, so one bad reference doesn't leave the
	// others unpatched.
	const char* error = nullptr;
	for(const auto& reference : m_references)
	{
		auto label = m_labels.find(reference.first);
		if(label == m_labels.end())
		{
			error = error ? error : "Invalid label.";
			continue;
		}
		// Branch offsets count words from the delay slot, hence the 1: a branch at index 2 to a
		// label at index 5 gets 2, and one to itself gets -1, stored as 0xFFFF.
		int64_t offset = static_cast<int64_t>(label->second) - static_cast<int64_t>(reference.second) - 1;
		if(offset < -0x8000 || offset > 0x7FFF)
		{
			error = error ? error : "Jump length too long.";
			continue;
		}
		uint32_t& word = m_start[reference.second];
		word = (word & 0xFFFF0000) | (static_cast<uint32_t>(offset) & 0xFFFF);
	}
	// Marked labels stay, so later branches can still refer back to them.
	m_references.clear();
	if(error)
	{
		throw std::runtime_error(error);
	}
}

void CMIPSAssembler::ADDIU(unsigned int rt, unsigned int rs, uint16_t immediate)
{
	WriteImmediate(OPCODE_ADDIU, rs, rt, immediate);
}

void CMIPSAssembler::ADDU(unsigned int rd, unsigned int rs, unsigned int rt)
{
	WriteSpecial(FUNCTION_ADDU, rs, rt, rd, 0);
}

void CMIPSAssembler::BEQ(unsigned int rs, unsigned int rt, uint16_t offset)
{
	WriteImmediate(OPCODE_BEQ, rs, rt, offset);
}

void CMIPSAssembler::BEQ(unsigned int rs, unsigned int rt, LABEL label)
{
	WriteLabelReference(ImmediateWord(OPCODE_BEQ, rs, rt, 0), label);
}

void CMIPSAssembler::BGEZ(unsigned int rs, uint16_t offset)
{
	WriteImmediate(OPCODE_REGIMM, rs, REGIMM_BGEZ, offset);
}

void CMIPSAssembler::BGEZ(unsigned int rs, LABEL label)
{
	WriteLabelReference(ImmediateWord(OPCODE_REGIMM, rs, REGIMM_BGEZ, 0), label);
}

void CMIPSAssembler::BNE(unsigned int rs, unsigned int rt, uint16_t offset)
{
	WriteImmediate(OPCODE_BNE, rs, rt, offset);
}

void CMIPSAssembler::BNE(unsigned int rs, unsigned int rt, LABEL label)
{
	WriteLabelReference(ImmediateWord(OPCODE_BNE, rs, rt, 0), label);
}

void CMIPSAssembler::BLEZ(unsigned int rs, uint16_t offset)
{
	WriteImmediate(OPCODE_BLEZ, rs, 0, offset);
}

void CMIPSAssembler::BLEZ(unsigned int rs, LABEL label)
{
	WriteLabelReference(ImmediateWord(OPCODE_BLEZ, rs, 0, 0), label);
}

void CMIPSAssembler::DADDIU(unsigned int rt, unsigned int rs, uint16_t immediate)
{
	WriteImmediate(OPCODE_DADDIU, rs, rt, immediate);
}

// The CPU adds 32 to sa, so an sa of 0 shifts by 32.
void CMIPSAssembler::DSRA32(unsigned int rd, unsigned int rt, unsigned int sa)
{
	WriteSpecial(FUNCTION_DSRA32, 0, rt, rd, sa);
}

void CMIPSAssembler::LHU(unsigned int rt, uint16_t offset, unsigned int base)
{
	WriteImmediate(OPCODE_LHU, base, rt, offset);
}

void CMIPSAssembler::LUI(unsigned int rt, uint16_t immediate)
{
	WriteImmediate(OPCODE_LUI, 0, rt, immediate);
}

void CMIPSAssembler::LW(unsigned int rt, uint16_t offset, unsigned int base)
{
	WriteImmediate(OPCODE_LW, base, rt, offset);
}

void CMIPSAssembler::MULT(unsigned int rd, unsigned int rs, unsigned int rt)
{
	WriteSpecial(FUNCTION_MULT, rs, rt, rd, 0);
}

void CMIPSAssembler::OR(unsigned int rd, unsigned int rs, unsigned int rt)
{
	WriteSpecial(FUNCTION_OR, rs, rt, rd, 0);
}

void CMIPSAssembler::SLL(unsigned int rd, unsigned int rt, unsigned int sa)
{
	WriteSpecial(FUNCTION_SLL, 0, rt, rd, sa);
}

void CMIPSAssembler::SLTI(unsigned int rt, unsigned int rs, uint16_t immediate)
{
	WriteImmediate(OPCODE_SLTI, rs, rt, immediate);
}

void CMIPSAssembler::SLTIU(unsigned int rt, unsigned int rs, uint16_t immediate)
{
	WriteImmediate(OPCODE_SLTIU, rs, rt, immediate);
}

void CMIPSAssembler::SLTU(unsigned int rd, unsigned int rs, unsigned int rt)
{
	WriteSpecial(FUNCTION_SLTU, rs, rt, rd, 0);
}

void CMIPSAssembler::SRA(unsigned int rd, unsigned int rt, unsigned int sa)
{
	WriteSpecial(FUNCTION_SRA, 0, rt, rd, sa);
}

void CMIPSAssembler::WriteWord(uint32_t word)
{
	*m_cursor++ = word;
}

void CMIPSAssembler::WriteImmediate(uint32_t opcode, unsigned int rs, unsigned int rt, uint16_t immediate)
{
	WriteWord(ImmediateWord(opcode, rs, rt, immediate));
}

void CMIPSAssembler::WriteSpecial(uint32_t function, unsigned int rs, unsigned int rt, unsigned int rd, unsigned int sa)
{
	WriteWord((OPCODE_SPECIAL << 26) | ((rs & 0x1F) << 21) | ((rt & 0x1F) << 16) | ((rd & 0x1F) << 11) |
	          ((sa & 0x1F) << 6) | function);
}

// The index must be taken before WriteWord moves the cursor, or the patch would hit the following
// word.
void CMIPSAssembler::WriteLabelReference(uint32_t word, LABEL label)
{
	m_references.emplace(label.id, GetCursorIndex());
	WriteWord(word);
}

uint32_t CMIPSAssembler::GetCursorIndex() const
{
	return static_cast<uint32_t>(m_cursor - m_start);
}
