#include "iop/modules/Timrman.h"
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Intrman.h"
#include "mips/MemoryMap.h"

using namespace Iop;

namespace
{
	const uint32_t TIMER_ID = 2;
	const uint32_t TIMER_LINE = 6;
	const uint32_t COUNTER2_COUNT = 0x1F801120;
	const uint32_t COUNTER2_MODE = 0x1F801124;
	const uint32_t COUNTER2_TARGET = 0x1F801128;
	// Target enabled, interrupt, repeat.
	const uint32_t TIMER_MODE = 0x258;
	const uint32_t TIMER_TARGET = 0x4400;
}

CTimrman::CTimrman(CIopBios& bios)
    : m_bios(bios)
{
}

std::string CTimrman::GetId() const
{
	return "timrman";
}

std::string CTimrman::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_ALLOCHARDTIMER:
		return "AllocHardTimer";
	case FUNCTION_SETTIMERCALLBACK:
		return "SetTimerCallback";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CTimrman::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_ALLOCHARDTIMER:
		IopRam::SetReturn(cpu, TIMER_ID);
		break;
	case FUNCTION_SETTIMERCALLBACK:
		// Only a2 and a3 are read; whatever the guest passes in a0 and a1 has no effect, so the
		// period stays TIMER_TARGET.
		SetTimerCallback(cpu, cpu.state.gpr[IopRam::REG_A2].w[0], cpu.state.gpr[IopRam::REG_A3].w[0]);
		IopRam::SetReturn(cpu, 0);
		break;
	default:
		// An unknown function does nothing and sets no return value.
		break;
	}
}

void CTimrman::SetTimerCallback(CMIPSCpu& cpu, uint32_t handler, uint32_t argument)
{
	// A second callback replaces the first: one line-6 handler at a time.
	m_bios.ReleaseIntrHandler(TIMER_LINE);
	// Registered before the counter is programmed and the line enabled, so the first interrupt
	// already finds its handler.
	m_bios.RegisterIntrHandler(TIMER_LINE, 0, handler, argument);
	CMemoryMap& memory = *cpu.memoryMap;
	memory.SetWord(COUNTER2_COUNT, 0);
	memory.SetWord(COUNTER2_MODE, TIMER_MODE);
	memory.SetWord(COUNTER2_TARGET, TIMER_TARGET);
	CIntrman::SetLineEnabled(cpu, TIMER_LINE, true);
}
