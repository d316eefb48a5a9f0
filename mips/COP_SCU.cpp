/*
 * Translates the system coprocessor's instructions and formats them for disassembly.
 * CompileInstruction dispatches on the rs field, and on the function field for the C0 group, to
 * methods that emit loads and stores on the register block's cop0 area. Branches go through the
 * base class's helper, while ERET writes the delayed jump address itself. The text and branch
 * queries keep no state and decode the raw word they are given.
 */
#include "mips/COP_SCU.h"
#include <cstdio>
#include "codegen/CodeGen.h"
#include "mips/MIPSCpu.h"
#include "mips/MIPSInstructionInfo.h"
#include "mips/MemoryMap.h"

namespace
{
	enum : uint32_t
	{
		RS_MFC0 = 0x00,
		RS_MTC0 = 0x04,
		RS_BC0 = 0x08,
		RS_C0 = 0x10,

		FUNCTION_TLBWI = 0x02,
		FUNCTION_ERET = 0x18,
		FUNCTION_EI = 0x38,
		FUNCTION_DI = 0x39,

		STATUS_IE = 0x00000001,
		STATUS_EXL = 0x00000002,
		STATUS_ERL = 0x00000004,
		STATUS_EIE = 0x00010000,
	};

	// These decoders serve the const queries, which may be asked about a word that was never set
	// up for compilation and so can't use fields such as m_rs.
	uint32_t Rs(uint32_t word)
	{
		return (word >> 21) & 0x1F;
	}
	uint32_t Rt(uint32_t word)
	{
		return (word >> 16) & 0x1F;
	}
	uint32_t Rd(uint32_t word)
	{
		return (word >> 11) & 0x1F;
	}
	uint32_t Function(uint32_t word)
	{
		return word & 0x3F;
	}

	bool IsBc0(uint32_t word)
	{
		return Rs(word) == RS_BC0 && Rt(word) <= 1;
	}

	const uint32_t OFFSET_DELAYED_JUMP = offsetof(MIPSCPUSTATE, delayedJumpAddr);
	const uint32_t OFFSET_STATUS = MIPSCPUSTATE_OFFSET::COP0(COP0_STATUS);
}

CCOP_SCU::CCOP_SCU(MIPS_REGSIZE regSize)
    : CMIPSCoprocessor(regSize)
{
}

void CCOP_SCU::CompileInstruction(uint32_t address, CCodeGen* codeGen, CMIPSCpu* context)
{
	SetupInstruction(address, context->memoryMap->GetInstruction(address), codeGen, context);
	switch(m_rs)
	{
	case RS_MFC0:
		MFC0();
		break;
	case RS_MTC0:
		MTC0();
		break;
	case RS_BC0:
		BC0();
		break;
	case RS_C0:
		C0();
		break;
	default:
		EmitIllegal();
	}
}

void CCOP_SCU::MFC0()
{
	// Sign-extended whatever the register size: Count's bit 31 reaches the
	// second word.
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::COP0(m_rd));
	m_codeGen->SignExt();
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 1));
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 0));
}

void CCOP_SCU::MTC0()
{
	// The low word is stored as it is, with no write mask or side effect for particular registers.
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::GPR(m_rt, 0));
	m_codeGen->PullRelative(MIPSCPUSTATE_OFFSET::COP0(m_rd));
}

void CCOP_SCU::BC0()
{
	if(m_rt > 1)
	{
		EmitIllegal();
	}
	// The condition is "CPCOND0 is clear": BC0F branches on it, BC0T on its
	// opposite.
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::COP0(COP0_CPCOND0));
	m_codeGen->PushConstant(0);
	m_codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
	EmitBranch(m_rt == 0);
}

void CCOP_SCU::C0()
{
	switch(m_opcode & 0x3F)
	{
	case FUNCTION_ERET:
		ERET();
		break;
	case FUNCTION_EI:
		EI();
		break;
	case FUNCTION_DI:
		DI();
		break;
	default:
		// TLBWI and the other TLB operations included: there is no TLB here.
		EmitIllegal();
	}
}

// Emits a read, change and write of Status that leaves the bits outside mask alone. EI on
// 0x00000002 gives 0x00010003, and DI on that gives 0x00000002 again.
void CCOP_SCU::SetStatusBits(uint32_t mask, bool set)
{
	m_codeGen->PushRelative(OFFSET_STATUS);
	if(set)
	{
		m_codeGen->PushConstant(mask);
		m_codeGen->CommutativeOp(CCodeGen::OrOperation);
	}
	else
	{
		m_codeGen->PushConstant(~mask);
		m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	}
	m_codeGen->PullRelative(OFFSET_STATUS);
}

void CCOP_SCU::ERET()
{
	// An error level return goes to ErrorEPC, an exception level one to EPC.
	// The block ends here, so the block runner continues at the address.
	m_codeGen->PushRelative(OFFSET_STATUS);
	// The error level wins when both bits are set: Status 0x6 returns to ErrorEPC and becomes 0x2,
	// with EXL left for a second ERET.
	m_codeGen->PushConstant(STATUS_ERL);
	m_codeGen->CommutativeOp(CCodeGen::AndOperation);
	m_codeGen->BeginIfElse(true);
	{
		m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::COP0(COP0_ERROREPC));
		m_codeGen->PullRelative(OFFSET_DELAYED_JUMP);
		SetStatusBits(STATUS_ERL, false);
	}
	m_codeGen->Else();
	{
		m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::COP0(COP0_EPC));
		m_codeGen->PullRelative(OFFSET_DELAYED_JUMP);
		SetStatusBits(STATUS_EXL, false);
	}
	m_codeGen->EndIf();
	// Called after the jump address and Status are written, so that those stores can't overwrite
	// what the handler puts back. The pointer is tested during translation, so a handler must be
	// installed before the block is compiled.
	if(m_context->exceptionReturnHandler != nullptr)
	{
		// The owner may put back what the exception's way in saved.
		m_codeGen->PushReference(m_context);
		m_codeGen->PushConstant(m_address);
		m_codeGen->Call(reinterpret_cast<const void*>(m_context->exceptionReturnHandler), 2, false);
	}
}

void CCOP_SCU::EI()
{
	SetStatusBits(STATUS_EIE | STATUS_IE, true);
}

void CCOP_SCU::DI()
{
	SetStatusBits(STATUS_EIE | STATUS_IE, false);
}

void CCOP_SCU::FormatMnemonic(uint32_t word, char* text) const
{
	const char* name = "???";
	switch(Rs(word))
	{
	case RS_MFC0:
		name = "MFC0";
		break;
	case RS_MTC0:
		name = "MTC0";
		break;
	case RS_BC0:
		if(Rt(word) == 0)
		{
			name = "BC0F";
		}
		else if(Rt(word) == 1)
		{
			name = "BC0T";
		}
		break;
	case RS_C0:
		switch(Function(word))
		{
		case FUNCTION_TLBWI:
			name = "TLBWI";
			break;
		case FUNCTION_ERET:
			name = "ERET";
			break;
		case FUNCTION_EI:
			name = "EI";
			break;
		case FUNCTION_DI:
			name = "DI";
			break;
		}
		break;
	}
	InstrInfoCopyText(name, text, TEXT_SIZE);
}

void CCOP_SCU::FormatOperands(uint32_t address, uint32_t word, char* text) const
{
	switch(Rs(word))
	{
	case RS_MFC0:
	case RS_MTC0:
		snprintf(text, TEXT_SIZE, "%s, %s", CMIPSCpu::GPR_NAMES[Rt(word)], CMIPSCpu::COP0_NAMES[Rd(word)]);
		return;
	case RS_BC0:
		if(IsBc0(word))
		{
			snprintf(text, TEXT_SIZE, "0x%.8X", GetBranchTarget(address, word));
			return;
		}
		break;
	}
	InstrInfoCopyText("", text, TEXT_SIZE);
}

// The result 0 stands for "no branch" but could also be a real target, so IsBranch is the reliable
// test.
uint32_t CCOP_SCU::GetBranchTarget(uint32_t address, uint32_t word) const
{
	return IsBc0(word) ? address + 4 + static_cast<uint32_t>(CMIPSCpu::GetBranchOffset(word)) : 0;
}

// ERET isn't counted, although it changes the PC.
bool CCOP_SCU::IsBranch(uint32_t word) const
{
	return IsBc0(word);
}
