/*
 * Answers both vertical-blank waits with the same BIOS delay of a constant length, so start and
 * end aren't told apart and no blank signal is watched. Neither wait sets a return value.
 */
#include "iop/modules/Vblank.h"
#include "iop/bios/IopBios.h"

using namespace Iop;

CVblank::CVblank(CIopBios& bios)
    : m_bios(bios)
{
}

std::string CVblank::GetId() const
{
	return "vblank";
}

std::string CVblank::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_WAITVBLANKSTART:
		return "WaitVblankStart";
	case FUNCTION_WAITVBLANKEND:
		return "WaitVblankEnd";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CVblank::Invoke(CMIPSCpu&, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_WAITVBLANKSTART:
	case FUNCTION_WAITVBLANKEND:
		m_bios.DelayThread(FRAME_MICROSECONDS);
		break;
	default:
		break;
	}
}
