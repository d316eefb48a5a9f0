#pragma once

#include <cstdint>
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSInstructionInfo.h"

// The registers one word of a pair touches, for the pair hazard: VF and VI
// numbers, 0 for none.
struct VUOPERANDS
{
	uint32_t writeF;
	uint32_t readF0;
	uint32_t readF1;
	uint32_t writeI;
	uint32_t readI0;
	uint32_t readI1;
};

struct VUOPERANDINFO;

struct VUOPERANDSUBTABLE
{
	uint32_t shift;
	uint32_t mask;
	const VUOPERANDINFO* entries;
};

typedef void (*VUOPERANDFILLER)(uint32_t word, VUOPERANDS& operands);

// An entry of an operand-info tree: a filler, or a table that decodes the
// word further.
struct VUOPERANDINFO
{
	VUOPERANDFILLER fill;
	const VUOPERANDSUBTABLE* subTable;
};

// The instruction set of a vector unit running a micro program. A pair is
// 64 bits at an 8-byte boundary: the lower word (integer, load/store,
// branch and special-unit work) at the pair address, the upper word (the
// vector arithmetic) at +4. Words are routed by address bit 2.
class CMA_VU : public CMIPSArchitecture
{
public:
	enum : uint32_t
	{
		LOWER_NOP = 0x8000033C,
		UPPER_I_BIT = 0x80000000,
		UPPER_E_BIT = 0x40000000,
		MICRO_ADDRESS_MASK = 0x3FFF,
	};

	// The compile handlers of a factory's tables: plain functions, not
	// member pointers (those come out wrong in the sanitizer builds).
	struct INSTRUCTION
	{
		CCodeGen* codeGen;
		CMIPSCpu* context;
		uint32_t address;
		uint32_t word;
	};
	typedef void (*CompileHandler)(const INSTRUCTION& instruction);

	// The upper word's factory: bits 0-5, and "Vx0" to "Vx3" (entries
	// 0x3C-0x3F) by bits 6-10.
	class CUpper : public CMIPSInstructionFactory
	{
	public:
		CUpper();
		void SetupInstructionTables();
		void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;
		void GetOperands(uint32_t word, VUOPERANDS& operands) const;
		const MIPSINSTRSUBTABLE* GetInfoTable() const
		{
			return &m_infoTable;
		}

	private:
		CompileHandler m_handlers[64] = {};
		CompileHandler m_vxHandlers[4][32] = {};
		MIPSINSTRINFO m_info[64] = {};
		MIPSINSTRINFO m_vxInfo[4][32] = {};
		MIPSINSTRSUBTABLE m_infoTable;
		MIPSINSTRSUBTABLE m_vxInfoTables[4];
		VUOPERANDINFO m_operands[64] = {};
		VUOPERANDINFO m_vxOperands[4][32] = {};
		VUOPERANDSUBTABLE m_operandTable;
		VUOPERANDSUBTABLE m_vxOperandTables[4];
	};

	// The lower word's factory: bits 25-31; "LowerOP" (entry 0x40) by bits
	// 0-5, and its "Vx0" to "Vx3" (0x3C-0x3F) by bits 6-10.
	class CLower : public CMIPSInstructionFactory
	{
	public:
		CLower();
		void SetupInstructionTables();
		void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;
		void GetOperands(uint32_t word, VUOPERANDS& operands) const;
		const MIPSINSTRSUBTABLE* GetInfoTable() const
		{
			return &m_infoTable;
		}

	private:
		CompileHandler m_handlers[128] = {};
		CompileHandler m_opHandlers[64] = {};
		CompileHandler m_vxHandlers[4][32] = {};
		MIPSINSTRINFO m_info[128] = {};
		MIPSINSTRINFO m_opInfo[64] = {};
		MIPSINSTRINFO m_vxInfo[4][32] = {};
		MIPSINSTRSUBTABLE m_infoTable;
		MIPSINSTRSUBTABLE m_opInfoTable;
		MIPSINSTRSUBTABLE m_vxInfoTables[4];
		VUOPERANDINFO m_operands[128] = {};
		VUOPERANDINFO m_opOperands[64] = {};
		VUOPERANDINFO m_vxOperands[4][32] = {};
		VUOPERANDSUBTABLE m_operandTable;
		VUOPERANDSUBTABLE m_opOperandTable;
		VUOPERANDSUBTABLE m_vxOperandTables[4];
	};

	explicit CMA_VU(uint8_t unit);

	// Reads the word through the context's memory map and hands it to the
	// factory of its half.
	void CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context) override;

	void FormatMnemonic(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                    unsigned int size) const override;
	void FormatOperands(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                    unsigned int size) const override;
	bool IsBranch(CMIPSCpu* context, uint32_t address, uint32_t word) const override;
	uint32_t GetBranchTarget(CMIPSCpu* context, uint32_t address, uint32_t word) const override;

	void GetUpperOperands(uint32_t word, VUOPERANDS& operands) const;
	void GetLowerOperands(uint32_t word, VUOPERANDS& operands) const;

	uint8_t GetUnit() const
	{
		return m_unit;
	}

	// Shared with the macro mode's formatters: the letters of the dest
	// mask's components in the order x, y, z, w ("" for 0), and the letter
	// of a component selector.
	static const char* DestSuffix(uint32_t dest);
	static char ComponentLetter(uint32_t component);

private:
	bool IsImmediateLower(CMIPSCpu* context, uint32_t address) const;

	uint8_t m_unit;
	CUpper m_upper;
	CLower m_lower;
};
