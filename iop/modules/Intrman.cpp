/*
 * Carries out the guest's interrupt calls: handlers are registered and released through the BIOS
 * object, single lines are switched in the two INTC mask registers, and the global enable is a bit
 * of the CPU's status register. Invoke takes arguments from the guest's registers and puts the
 * answer back there. SuspendInterrupts and ResumeInterrupts work as a pair through a word the
 * guest keeps.
 */
#include "iop/modules/Intrman.h"
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "mips/MemoryMap.h"

using namespace Iop;

namespace
{
	const uint32_t INTC_MASK0 = 0x1F801074;
	const uint32_t INTC_MASK1 = 0x1F80107C;
}

CIntrman::CIntrman(CIopBios& bios, uint8_t* ram)
    : m_bios(bios)
    , m_ram(ram)
{
}

std::string CIntrman::GetId() const
{
	return "intrman";
}

std::string CIntrman::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_REGISTERINTRHANDLER:
		return "RegisterIntrHandler";
	case FUNCTION_ENABLEINTRLINE:
		return "EnableIntrLine";
	case FUNCTION_SUSPENDINTERRUPTS:
		return "SuspendInterrupts";
	case FUNCTION_RESUMEINTERRUPTS:
		return "ResumeInterrupts";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CIntrman::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	MIPSCPUSTATE& state = cpu.state;
	// A reference, so the cases below change the CPU's own register.
	uint32_t& status = state.cop0[COP0_STATUS];
	uint32_t a0 = state.gpr[IopRam::REG_A0].w[0];
	switch(functionId)
	{
	case FUNCTION_REGISTERINTRHANDLER:
		IopRam::SetReturn(cpu,
		                  m_bios.RegisterIntrHandler(a0, state.gpr[IopRam::REG_A1].w[0], state.gpr[IopRam::REG_A2].w[0],
		                                             state.gpr[IopRam::REG_A3].w[0])
		                      ? 1
		                      : 0);
		break;
	case FUNCTION_RELEASEINTRHANDLER:
		IopRam::SetReturn(cpu, m_bios.ReleaseIntrHandler(a0) ? 1 : 0);
		break;
	case FUNCTION_ENABLEINTRLINE:
		SetLineEnabled(cpu, a0, true);
		IopRam::SetReturn(cpu, 0);
		break;
	case FUNCTION_DISABLEINTRLINE:
		SetLineEnabled(cpu, a0, false);
		IopRam::SetReturn(cpu, 0);
		break;
	case FUNCTION_ENABLEINTERRUPTS:
		status |= IopRam::STATUS_IE;
		IopRam::SetReturn(cpu, 0);
		break;
	case FUNCTION_SUSPENDINTERRUPTS:
		if(a0 != 0)
		{
			// Stored before the bit is cleared below. The guest hands the word's value back to
			// ResumeInterrupts, so an inner suspend and resume pair leaves interrupts off until
			// the outer one ends.
			IopRam::WriteWord(m_ram, a0, status & IopRam::STATUS_IE);
		}
		status &= ~IopRam::STATUS_IE;
		IopRam::SetReturn(cpu, 0);
		break;
	case FUNCTION_RESUMEINTERRUPTS:
		if(a0 != 0)
		{
			status |= IopRam::STATUS_IE;
		}
		else
		{
			status &= ~IopRam::STATUS_IE;
		}
		IopRam::SetReturn(cpu, 0);
		break;
	case FUNCTION_QUERYINTRCONTEXT:
		IopRam::SetReturn(cpu, (status & IopRam::STATUS_EXL) != 0 ? 1 : 0);
		break;
	default:
		break;
	}
}

void CIntrman::SetLineEnabled(CMIPSCpu& cpu, uint32_t line, bool enabled)
{
	if(line >= 64)
	{
		return;
	}
	uint32_t address = (line < 32) ? INTC_MASK0 : INTC_MASK1;
	uint32_t bit = 1U << (line % 32);
	uint32_t mask = cpu.memoryMap->GetWord(address);
	cpu.memoryMap->SetWord(address, enabled ? (mask | bit) : (mask & ~bit));
}
