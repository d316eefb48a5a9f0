/*
 * Passes the guest's semaphore calls to the BIOS object, which holds the semaphores, and returns
 * its answers in v0. Only creation needs guest RAM, for its parameter block; the other services
 * take the semaphore's id in a0.
 */
#include "iop/modules/Thsema.h"
#include <cstring>
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"

using namespace Iop;

CThsema::CThsema(CIopBios& bios, uint8_t* ram)
    : m_bios(bios)
    , m_ram(ram)
{
}

std::string CThsema::GetId() const
{
	return "thsemap";
}

std::string CThsema::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_CREATESEMAPHORE:
		return "CreateSemaphore";
	case FUNCTION_DELETESEMAPHORE:
		return "DeleteSemaphore";
	case FUNCTION_SIGNALSEMAPHORE:
		return "SignalSemaphore";
	case FUNCTION_ISIGNALSEMAPHORE:
		return "iSignalSemaphore";
	case FUNCTION_WAITSEMAPHORE:
		return "WaitSemaphore";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CThsema::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	uint32_t a0 = cpu.state.gpr[IopRam::REG_A0].w[0];
	switch(functionId)
	{
	case FUNCTION_CREATESEMAPHORE:
	{
		const uint8_t* parameters = IopRam::GetPointer(m_ram, a0, 16);
		// Stays the answer when the parameter block is not within RAM, so no semaphore is created
		// from it.
		uint32_t result = CIopBios::INVALID_ID;
		if(parameters != nullptr)
		{
			uint32_t initialCount = 0;
			uint32_t maxCount = 0;
			// The counts are the third and fourth words of the 16-byte block; the first two are
			// not read.
			memcpy(&initialCount, parameters + 8, 4);
			memcpy(&maxCount, parameters + 12, 4);
			result = m_bios.CreateSemaphore(initialCount, maxCount);
		}
		IopRam::SetReturn(cpu, result);
		break;
	}
	case FUNCTION_DELETESEMAPHORE:
		IopRam::SetReturn(cpu, m_bios.DeleteSemaphore(a0));
		break;
	case FUNCTION_SIGNALSEMAPHORE:
		IopRam::SetReturn(cpu, m_bios.SignalSemaphore(a0, false));
		break;
	case FUNCTION_ISIGNALSEMAPHORE:
		// Differs from SignalSemaphore only in the flag passed on.
		IopRam::SetReturn(cpu, m_bios.SignalSemaphore(a0, true));
		break;
	case FUNCTION_WAITSEMAPHORE:
		IopRam::SetReturn(cpu, m_bios.WaitSemaphore(a0));
		break;
	default:
		PrintUnknownFunction("Iop::CThsema::Invoke", cpu, functionId);
		break;
	}
}
