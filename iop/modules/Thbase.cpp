/*
 * Turns the guest's thread and time calls into calls on the BIOS object, which does the scheduling
 * and keeps the clock. Invoke copies a0 to a2 first, then selects the service by number; what
 * remains here is reading parameter blocks from guest RAM and writing times back to it. Output
 * addresses of 0 are skipped.
 */
#include "iop/modules/Thbase.h"
#include <cstring>
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"

using namespace Iop;

CThbase::CThbase(CIopBios& bios, uint8_t* ram)
    : m_bios(bios)
    , m_ram(ram)
{
}

std::string CThbase::GetId() const
{
	return "thbase";
}

std::string CThbase::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_CREATETHREAD:
		return "CreateThread";
	case FUNCTION_STARTTHREAD:
		return "StartThread";
	case FUNCTION_GETTHREADID:
		return "GetThreadId";
	case FUNCTION_SLEEPTHREAD:
		return "SleepThread";
	case FUNCTION_WAKEUPTHREAD:
		return "WakeupThread";
	case FUNCTION_IWAKEUPTHREAD:
		return "iWakeupThread";
	case FUNCTION_DELAYTHREAD:
		return "DelayThread";
	case FUNCTION_GETSYSTEMTIME:
		return "GetSystemTime";
	case FUNCTION_USECTOSYSCLOCK:
		return "USecToSysClock";
	case FUNCTION_SYSCLOCKTOUSEC:
		return "SysClockToUSec";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CThbase::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	const MIPSCPUSTATE& state = cpu.state;
	uint32_t a0 = state.gpr[IopRam::REG_A0].w[0];
	uint32_t a1 = state.gpr[IopRam::REG_A1].w[0];
	uint32_t a2 = state.gpr[IopRam::REG_A2].w[0];
	// The services that found nothing to act on answer -1; the others
	// their fixed value.
	auto resultOr = [](uint32_t result, uint32_t value) { return (result == CIopBios::INVALID_ID) ? result : value; };
	switch(functionId)
	{
	case FUNCTION_CREATETHREAD:
		IopRam::SetReturn(cpu, CreateThread(a0));
		break;
	case FUNCTION_STARTTHREAD:
		// The pointer is to this function's own copy of a1, so it is valid only during the call.
		IopRam::SetReturn(cpu, m_bios.StartThread(a0, &a1));
		break;
	case FUNCTION_GETTHREADID:
		IopRam::SetReturn(cpu, m_bios.GetCurrentThreadId());
		break;
	case FUNCTION_SLEEPTHREAD:
		IopRam::SetReturn(cpu, resultOr(m_bios.SleepThread(), 1));
		break;
	case FUNCTION_WAKEUPTHREAD:
		IopRam::SetReturn(cpu, m_bios.WakeupThread(a0, false));
		break;
	case FUNCTION_IWAKEUPTHREAD:
		IopRam::SetReturn(cpu, m_bios.WakeupThread(a0, true));
		break;
	case FUNCTION_DELAYTHREAD:
		IopRam::SetReturn(cpu, resultOr(m_bios.DelayThread(a0), 1));
		break;
	case FUNCTION_GETSYSTEMTIME:
		// A null address skips the write, but the answer is still 1.
		if(a0 != 0)
		{
			WriteClock(a0, m_bios.GetCurrentTime());
		}
		IopRam::SetReturn(cpu, 1);
		break;
	// a0 holds the microseconds and a1 the address for the 64-bit tick count; v0 is left alone.
	case FUNCTION_USECTOSYSCLOCK:
		if(a1 != 0)
		{
			WriteClock(a1, m_bios.MicroSecToClock(a0));
		}
		break;
	case FUNCTION_SYSCLOCKTOUSEC:
		SysClockToUSec(a0, a1, a2);
		break;
	default:
		break;
	}
}

uint32_t CThbase::CreateThread(uint32_t parameterAddress)
{
	// Twenty bytes reach to the end of the last field read, the priority at offset 16. The first
	// two words are not used.
	const uint8_t* parameters = IopRam::GetPointer(m_ram, parameterAddress, 20);
	if(parameters == nullptr)
	{
		return CIopBios::INVALID_ID;
	}
	uint32_t entry = 0;
	uint32_t stackSize = 0;
	uint32_t priority = 0;
	memcpy(&entry, parameters + 8, 4);
	memcpy(&stackSize, parameters + 12, 4);
	memcpy(&priority, parameters + 16, 4);
	// The priority goes before the stack size here, the reverse of their order in the guest's
	// block.
	return m_bios.CreateThread(entry, priority, stackSize);
}

// Writes all 8 bytes or, if the range is not in RAM, nothing.
void CThbase::WriteClock(uint32_t address, uint64_t value)
{
	if(uint8_t* target = IopRam::GetPointer(m_ram, address, 8))
	{
		memcpy(target, &value, 8);
	}
}

void CThbase::SysClockToUSec(uint32_t clockAddress, uint32_t secondsAddress, uint32_t microsecondsAddress)
{
	const uint8_t* clock = IopRam::GetPointer(m_ram, clockAddress, 8);
	// Address 0 means no clock was given, so it is tested apart from the range check.
	if(clockAddress == 0 || clock == nullptr)
	{
		return;
	}
	uint64_t count = 0;
	memcpy(&count, clock, 8);
	// 64-bit arithmetic: counts above 2^64 / 10^6 wrap, as the guest's would.
	uint64_t microseconds = count * 1000000 / CIopBios::CLOCK_FREQUENCY;
	// The two outputs are parts of one time: 2500000 microseconds are stored as 2 seconds and
	// 500000 microseconds. Either address may be 0 to leave that part out.
	if(secondsAddress != 0)
	{
		IopRam::WriteWord(m_ram, secondsAddress, static_cast<uint32_t>(microseconds / 1000000));
	}
	if(microsecondsAddress != 0)
	{
		IopRam::WriteWord(m_ram, microsecondsAddress, static_cast<uint32_t>(microseconds % 1000000));
	}
}
