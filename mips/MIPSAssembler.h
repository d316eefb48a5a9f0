#pragma once

#include <cstdint>
#include <map>

// Writes MIPS instruction words at a cursor in host memory (the caller
// points it into guest RAM and provides room for every word). Branches may
// refer to labels; their 16-bit offsets are patched by
// ResolveLabelReferences.
class CMIPSAssembler
{
public:
	struct LABEL
	{
		uint32_t id;
	};

	explicit CMIPSAssembler(uint32_t* target);
	// Resolves what is left but never throws: call ResolveLabelReferences
	// yourself to learn about errors.
	~CMIPSAssembler();

	CMIPSAssembler(const CMIPSAssembler&) = delete;
	CMIPSAssembler& operator=(const CMIPSAssembler&) = delete;

	LABEL CreateLabel();
	// Places the label at the cursor.
	void MarkLabel(LABEL label);
	// Patches every reference; throws "Invalid label." for a label never
	// placed and "Jump length too long." for an offset beyond 16 bits. The
	// references are dropped either way, so each is patched at most once.
	void ResolveLabelReferences();
	// The words written so far.
	uint32_t GetWordCount() const
	{
		return GetCursorIndex();
	}

	void ADDIU(unsigned int rt, unsigned int rs, uint16_t immediate);
	void ADDU(unsigned int rd, unsigned int rs, unsigned int rt);
	void BEQ(unsigned int rs, unsigned int rt, uint16_t offset);
	void BEQ(unsigned int rs, unsigned int rt, LABEL label);
	void BGEZ(unsigned int rs, uint16_t offset);
	void BGEZ(unsigned int rs, LABEL label);
	void BNE(unsigned int rs, unsigned int rt, uint16_t offset);
	void BNE(unsigned int rs, unsigned int rt, LABEL label);
	void BLEZ(unsigned int rs, uint16_t offset);
	void BLEZ(unsigned int rs, LABEL label);
	void DADDIU(unsigned int rt, unsigned int rs, uint16_t immediate);
	void DSRA32(unsigned int rd, unsigned int rt, unsigned int sa);
	void LHU(unsigned int rt, uint16_t offset, unsigned int base);
	void LUI(unsigned int rt, uint16_t immediate);
	void LW(unsigned int rt, uint16_t offset, unsigned int base);
	void MULT(unsigned int rd, unsigned int rs, unsigned int rt);
	void OR(unsigned int rd, unsigned int rs, unsigned int rt);
	void SLL(unsigned int rd, unsigned int rt, unsigned int sa);
	void SLTI(unsigned int rt, unsigned int rs, uint16_t immediate);
	void SLTIU(unsigned int rt, unsigned int rs, uint16_t immediate);
	void SLTU(unsigned int rd, unsigned int rs, unsigned int rt);
	void SRA(unsigned int rd, unsigned int rt, unsigned int sa);

	// The debugger's test programs need these few more; each is one word,
	// written like the emitters above.
	void ORI(unsigned int rt, unsigned int rs, uint16_t immediate)
	{
		WriteImmediate(0x0D, rs, rt, immediate);
	}
	void SW(unsigned int rt, uint16_t offset, unsigned int base)
	{
		WriteImmediate(0x2B, base, rt, offset);
	}
	void LWL(unsigned int rt, uint16_t offset, unsigned int base)
	{
		WriteImmediate(0x22, base, rt, offset);
	}
	void LWR(unsigned int rt, uint16_t offset, unsigned int base)
	{
		WriteImmediate(0x26, base, rt, offset);
	}
	void LDL(unsigned int rt, uint16_t offset, unsigned int base)
	{
		WriteImmediate(0x1A, base, rt, offset);
	}
	void LDR(unsigned int rt, uint16_t offset, unsigned int base)
	{
		WriteImmediate(0x1B, base, rt, offset);
	}
	void SRL(unsigned int rd, unsigned int rt, unsigned int sa)
	{
		WriteSpecial(0x02, 0, rt, rd, sa);
	}
	// The variable shifts take the amount from rs: rd, rt, rs as written.
	void SLLV(unsigned int rd, unsigned int rt, unsigned int rs)
	{
		WriteSpecial(0x04, rs, rt, rd, 0);
	}
	void SRLV(unsigned int rd, unsigned int rt, unsigned int rs)
	{
		WriteSpecial(0x06, rs, rt, rd, 0);
	}
	void SRAV(unsigned int rd, unsigned int rt, unsigned int rs)
	{
		WriteSpecial(0x07, rs, rt, rd, 0);
	}
	void DSLLV(unsigned int rd, unsigned int rt, unsigned int rs)
	{
		WriteSpecial(0x14, rs, rt, rd, 0);
	}
	void DSRLV(unsigned int rd, unsigned int rt, unsigned int rs)
	{
		WriteSpecial(0x16, rs, rt, rd, 0);
	}
	void DADDU(unsigned int rd, unsigned int rs, unsigned int rt)
	{
		WriteSpecial(0x2D, rs, rt, rd, 0);
	}
	void DSUBU(unsigned int rd, unsigned int rs, unsigned int rt)
	{
		WriteSpecial(0x2F, rs, rt, rd, 0);
	}
	void DSLL(unsigned int rd, unsigned int rt, unsigned int sa)
	{
		WriteSpecial(0x38, 0, rt, rd, sa);
	}
	void DSRL(unsigned int rd, unsigned int rt, unsigned int sa)
	{
		WriteSpecial(0x3A, 0, rt, rd, sa);
	}
	void DSRA(unsigned int rd, unsigned int rt, unsigned int sa)
	{
		WriteSpecial(0x3B, 0, rt, rd, sa);
	}
	void DSLL32(unsigned int rd, unsigned int rt, unsigned int sa)
	{
		WriteSpecial(0x3C, 0, rt, rd, sa);
	}
	void DSRL32(unsigned int rd, unsigned int rt, unsigned int sa)
	{
		WriteSpecial(0x3E, 0, rt, rd, sa);
	}

	void NOP()
	{
		WriteWord(0);
	}
	void SYSCALL()
	{
		WriteWord(0x0000000C);
	}

private:
	typedef std::map<uint32_t, uint32_t> LabelMap;
	typedef std::multimap<uint32_t, uint32_t> ReferenceMap;

	void WriteWord(uint32_t word);
	void WriteImmediate(uint32_t opcode, unsigned int rs, unsigned int rt, uint16_t immediate);
	void WriteSpecial(uint32_t function, unsigned int rs, unsigned int rt, unsigned int rd, unsigned int sa);
	void WriteLabelReference(uint32_t word, LABEL label);
	uint32_t GetCursorIndex() const;

	uint32_t* m_start;
	uint32_t* m_cursor;
	LabelMap m_labels;
	ReferenceMap m_references;
	uint32_t m_nextLabelId = 1;
};
